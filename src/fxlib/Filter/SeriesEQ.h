#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FilterSeries.h"
#include "Common/FxFrame.h"
#include "Filter/EQDesign.h"

#include <array>

// The skeleton of the mono EQ pedals whose filters run in series: the
// parameters of the variant's table, stored as given, the filters run sample
// by sample together (FilterSeries), and an optional output level that
// glides up from silence. A variant designs its filters per parameter
// (apply) from the stored values.
template <int NumFilters, int NumParams>
class SeriesEQ : public FxFrame {
public:
    // Every knob of a variant's table at 0.5, read through the text law.
    static constexpr std::array<FxParam, NumParams> knobsAtHalf(TextLaw text)
    {
        std::array<FxParam, NumParams> params{};
        for (FxParam& p : params)
            p = {.name = "Knob", .defaultValue = 0.5f, .text = text};
        return params;
    }

    void onSampleRateChanged() override
    {
        for (int i = 0; i < NumParams; ++i)
            apply(i);
    }

    // Forgets the filters' memory, so the effect switched back on starts from
    // silence; the level carries on.
    void reset() override
    {
        for (FiltBiquad& f : filters_)
            f.clearHistory();
    }

    void process(float** in, float** out, int numSamples) override
    {
        processWithFade(in, out, numSamples, 1, [&] {
            if (numSamples <= 0)
                return;
            FilterSeries series;
            for (int k = 0; k < NumFilters; ++k)
                if (filterOn(k))
                    series.add(filters_[static_cast<size_t>(k)]);
            series.process(in[0], out[0], numSamples);
            if (withLevel_)
                level_.process(out[0], out[0], numSamples);
        });
    }

    const FiltBiquad& filter(int k) const { return filters_[static_cast<size_t>(k)]; }
    float smoothedLevel() const { return level_.current(); }
    float levelTarget() const { return level_.target(); }

protected:
    // withLevel: an output level that starts at 0, so a new instance rises
    // from silence to it.
    SeriesEQ(const std::array<FxParam, NumParams>& params, bool withLevel)
        : FxFrame(params, Storage::AsGiven)
        , withLevel_(withLevel)
    {
    }

    // Designs what parameter index drives from the stored values.
    virtual void apply(int index) = 0;
    virtual bool filterOn(int) const { return true; }

    FiltBiquad& filterAt(int k) { return filters_[static_cast<size_t>(k)]; }
    void setLevel(float gain) { level_.setTarget(gain); }

private:
    void applyParameter(int index, float) final { apply(index); }

    std::array<FiltBiquad, NumFilters> filters_;
    LevelGlide level_{0.0f};
    bool withLevel_;
};

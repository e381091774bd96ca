#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FilterSeries.h"
#include "Common/FxCommon.h"
#include "Filter/EQDesign.h"

#include <array>

// The skeleton of the mono EQ pedals whose filters run in series: the
// parameter store (an index outside the table changes nothing and reads 0),
// the filters run sample by sample together (FilterSeries), and an optional
// output level that glides up from silence. A variant designs its filters
// per parameter (apply) and writes its own texts.
template <int NumFilters, int NumParams>
class SeriesEQ : public FxCommon {
public:
    int getNumParameters() override { return NumParams; }

    void setParameter(int index, float value) override
    {
        if (index < 0 || index >= NumParams)
            return;
        params_[static_cast<size_t>(index)] = value;
        apply(index);
    }

    float getParameter(int index) override
    {
        return index >= 0 && index < NumParams ? params_[static_cast<size_t>(index)] : 0.0f;
    }

    std::wstring getParameterText(int index) override { return getParameterText(index, getParameter(index)); }
    using FxCommon::getParameterText;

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
    explicit SeriesEQ(bool withLevel) : withLevel_(withLevel) {}

    // Designs what parameter index drives from the stored values.
    virtual void apply(int index) = 0;
    virtual bool filterOn(int) const { return true; }

    // Writes the defaults through setParameter in index order.
    void writeDefaults(const std::array<float, NumParams>& defaults)
    {
        for (int i = 0; i < NumParams; ++i)
            setParameter(i, defaults[static_cast<size_t>(i)]);
    }

    float param(int index) const { return params_[static_cast<size_t>(index)]; }
    FiltBiquad& filterAt(int k) { return filters_[static_cast<size_t>(k)]; }
    void setLevel(float gain) { level_.setTarget(gain); }

private:
    std::array<float, NumParams> params_{};
    std::array<FiltBiquad, NumFilters> filters_;
    LevelGlide level_{0.0f};
    bool withLevel_;
};

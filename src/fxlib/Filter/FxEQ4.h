#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FxCommon.h"
#include "Common/PairedFx.h"

#include <array>

// Four fixed bands of +-15 dB: low shelf 150 Hz, peaks at 400 Hz and 1500 Hz,
// high shelf 3000 Hz. The global EQ and the neural amp's tone section.
// Transparent at its defaults (every band 0.5, 0 dB).
class FilterSeries;

class FxEQ4 : public FxCommon, public DravikLib::PairedFx {
public:
    enum Param {
        kLowShelf, // 30 v - 15 dB at 150 Hz
        kLowMid,   // 30 v - 15 dB at 400 Hz
        kHighMid,  // 30 v - 15 dB at 1500 Hz
        kHighShelf, // 30 v - 15 dB at 3000 Hz
        kNumParams
    };

    FxEQ4();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

    // The band gain a value maps to.
    static float bandGainDb(float value) { return 30.0f * value - 15.0f; }
    const FiltBiquad& band(int index) const { return bands_[static_cast<size_t>(index)]; }

private:
    void design(int index);
    void addTo(FilterSeries& series);
    void runBlock(const float* in, float* out, int n);

    std::array<float, kNumParams> params_{};
    std::array<FiltBiquad, kNumParams> bands_;
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/PairedFx.h"

#include <array>

// Four fixed bands of +-15 dB: low shelf 150 Hz, peaks at 400 Hz and 1500 Hz,
// high shelf 3000 Hz. The global EQ and the neural amp's tone section.
// Transparent at its defaults (every band 0.5, 0 dB).
class FilterSeries;

class FxEQ4 : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kLowShelf, // 30 v - 15 dB at 150 Hz
        kLowMid,   // 30 v - 15 dB at 400 Hz
        kHighMid,  // 30 v - 15 dB at 1500 Hz
        kHighShelf, // 30 v - 15 dB at 3000 Hz
        kNumParams
    };

    FxEQ4();
    using FxFrame::getParameterText;
    // The stored gain reads with its sign ("+3.00dB"), a value's as "%1.1fdB".
    std::wstring getParameterText(int index) override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

    // The band gain a value maps to.
    static float bandGainDb(float value) { return 30.0f * value - 15.0f; }
    const FiltBiquad& band(int index) const { return bands_[static_cast<size_t>(index)]; }

private:
    void applyParameter(int index, float value) override;
    void addTo(FilterSeries& series);
    void runBlock(const float* in, float* out, int n);

    std::array<FiltBiquad, kNumParams> bands_;
};

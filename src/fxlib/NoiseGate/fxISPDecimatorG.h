#pragma once

#include "Common/FxFrame.h"
#include "NoiseGate/ThreeBandGate.h"

// One-knob gate pedal with a very low threshold range (-100 to -60 dB): three
// bands (split at 300 Hz and 1000 Hz) with fixed speeds, one smoothing rate
// per band in both directions (80, 42 and 12 Hz corners for high, mid and
// low), closed bands fully muted.
class fxISPDecimatorG : public FxFrame {
public:
    enum Param {
        kThreshold, // 40 P(v) - 100 dB (P: the audio knob law); its text shows 80 v - 70 dB
        kNumParams
    };

    fxISPDecimatorG();
    using FxFrame::getParameterText;
    // The stored threshold reads in dB; the text of a value is a knob's.
    std::wstring getParameterText(int index) override;
    void onSampleRateChanged() override;
    // Clears the split filters, so a gate switched back on starts from
    // silence; the band gains carry on.
    void reset() override;
    void process(const ProcessParam& param) override;

    static float thresholdDb(float value);
    static constexpr float kCornerHz[ThreeBandGate::kNumBands] = {80.0f, 42.0f, 12.0f};

    const ThreeBandGate& gate() const { return gate_; }

private:
    void applyParameter(int index, float value) override;

    ThreeBandGate gate_;
};

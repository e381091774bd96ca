#pragma once

#include "Common/AutoBuffer.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/MonoFrame.h"

#include <array>

// The classic amp's noise reduction: two crossovers split the signal into a
// low, a middle and a high band; a soft-knee downward expander works on the
// middle band only, and the bands are summed again. At rest (ratio 1) the
// output is the input exactly. Mono.
class MultiBandNoiseReduct : public MonoFrame {
public:
    enum Param {
        kLowCrossover,  // 950 v + 50 Hz
        kHighCrossover, // 6900 v + 1100 Hz
        kThreshold,     // 60 v - 60 dB
        kKneeWidth,     // 50 v dB, centred on the threshold
        kRatio,         // 19 v + 1: dB lost per dB below the threshold, plus one
        kNumParams
    };

    MultiBandNoiseReduct();
    using FxFrame::getParameterText;
    // The crossovers and expander settings the knobs make.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    // The block body, without the power switch. In place allowed.
    void core_process(const float* in, float* out, int n);

private:
    struct Expander {
        dynamics::PeakFollower follower;
        dynamics::SoftKnee knee{.ratio = 1.5f};
    };

    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override { core_process(in, out, n); }
    void configureMidExpander();

    bool midExpanderOn_ = true;
    Expander midExpander_;
    float lowCrossoverHz_ = 100.0f;
    float highCrossoverHz_ = 8000.0f;
    FiltBiquad lowSplit_;  // low-pass at the low crossover, run on the high split's output
    FiltBiquad highSplit_; // low-pass at the high crossover
    AutoBuffer low_;
    AutoBuffer mid_;
    float thresholdDb_ = 0.0f;
    float kneeWidthDb_ = 0.0f;
    float ratio_ = 1.5f;
};

#pragma once

#include "Amp/tarnOnePostProcessingDynamicEQ.h"
#include "Common/MonoFrame.h"

#include <array>

// The classic amp's post-processing stage. Its sound is the output level
// alone; the compressor, crossover and dynamic-EQ settings are kept, shown
// and restored with presets, and the dynamic equaliser is kept ready at the
// current rate, but the block body does not run them. Mono.
class tarnOnePostProcessing : public MonoFrame {
public:
    enum Param {
        kThreshold,          // -30 v - 12 dB
        kRatio,              // 19 v + 1
        kKneeWidth,          // 100 v dB
        kAttack,             // 4 v ms
        kRelease,            // 100 v ms
        kCrossoverFrequency, // 4500 v + 1500 Hz
        kOutputLevel,        // 48 v - 24 dB: the only one that changes the sound
        kDynamicEq,          // on above 0.5
        kNumParams
    };

    tarnOnePostProcessing();
    using FxFrame::getParameterText;
    // The settings the knobs make.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    float attackMs_ = 0.0f;
    float releaseMs_ = 0.0f;
    float ratio_ = 1.0f;
    float thresholdDb_ = 0.0f;
    float kneeWidthDb_ = 0.0f;
    float crossoverHz_ = 0.0f;
    float outputLevelDb_ = 0.0f;
    float outputGain_ = 1.0f;
    bool dynamicEqOn_ = false;
    PostDynamicEQ dynamicEq_;
};

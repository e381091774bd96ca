#pragma once

#include "Common/dynamics/Dynamics.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/MonoFrame.h"

#include <array>

// The classic amp's output transformer: a spike signal that exaggerates fast
// changes of the waveform, a feed-forward soft-knee compressor with make-up
// gain, a share of the uncompressed signal mixed back, the output level and
// an optional resonant low cut (punch). Mono.
class tarnOneTransformer : public MonoFrame {
public:
    enum Param {
        kThreshold,    // -30 v dB
        kRatio,        // 7 v + 1
        kKneeWidth,    // 20 v dB, centred on the threshold
        kAttack,       // 10 v ms
        kRelease,      // 1000 v ms
        kMakeUpGain,   // 10 v dB
        kSpikeGain,    // 3 v
        kSpikeLimit,   // v
        kOutputLevel,  // 12 v - 6 dB
        kMixDry,       // v, share of the spike-enhanced signal before compression
        kPunchEnhance, // on above 0.5: high-pass at 53.5 Hz, Q 1.8
        kNumParams
    };

    // The spike delay is 3 samples up to 48 kHz and 6 above.
    static constexpr int kMaxSpikeDelay = 6;

    tarnOneTransformer();
    using FxFrame::getParameterText;
    // The ratio and knee read as the compressor is set.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    // kMaxSpikeDelay samples of earlier input followed by the block's input.
    AutoBuffer history_;
    // The last kMaxSpikeDelay input samples, carried from block to block.
    std::array<float, kMaxSpikeDelay> earlierInput_{};
    int spikeDelay_ = 3;
    float spikeGain_ = 0.0f;
    float spikeLimit_ = 0.0f;

    float envelope_ = 0.0f;
    float attackMs_ = 0.0f, releaseMs_ = 0.0f;
    float attackCoeff_ = 1.0f, releaseCoeff_ = 1.0f;
    dynamics::SoftKnee knee_;
    // The classic preamp's compressor law: below an envelope of 1e-5 the
    // level reads as -100 dB, under every knee bound.
    dynamics::GainComputer<dynamics::GainLaw::Compressor> compressor_;
    float makeUpGain_ = 1.0f;
    float outputLevelDb_ = 0.0f, outputGain_ = 1.0f;
    float mixDry_ = 0.0f;
    bool punchEnhance_ = false;
    FiltBiquad punch_;
};

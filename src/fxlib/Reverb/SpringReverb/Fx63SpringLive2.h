#pragma once

#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Reverb/SpringReverb/SpringCore.h"

#include <array>

// A spring reverb unit: the spring engine at a fixed 47 ms (1036 samples at
// 22050 Hz) with the echo-and-reverb tail, two tone filters and a dry/wet
// mix. The tail keeps ringing across a power cycle.
class Fx63SpringLive2 : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kDecay,     // reverb room size 0.8 + 0.15 v, feedback 0.18 v + b, spring weight 3.6 v + 3.4
        kMix,       // x = 0.63 v + 0.1: wet 2x, dry 1 up to x = 0.5, then wet 1, dry 2 - 2x
        kTone,      // low peak (1 - 2v) 6 + 3 dB below v = 0.5 (else 3 dB), high peak 12 v - 9 dB
        kTailLevel, // tail weight 3.5 - 2 v
        kFeedback,  // feedback base b = v
        kNumParams
    };
    static constexpr float kDelaySamples = 1036.0f;

    Fx63SpringLive2();
    void onSampleRateChanged() override;
    // The tail keeps ringing; only state that went non-finite is cleared.
    void reset() override { engine_.clearNonFiniteState(); }
    void process(float** in, float** out, int numSamples) override;
    // The two channels' spring engines in step (SpringCore::processPair).
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

    SpringCore& engine() { return engine_; }
    float lowToneDb() const { return lowDb_; }
    float highToneDb() const { return highDb_; }
    // The feedback the mapping asks for, before the engine's stable limit.
    float requestedFeedback() const { return requestedFeedback_; }

private:
    void applyParameter(int index, float value) override;

    SpringCore engine_{SpringCore::Tail::EchoAndReverb, 400.0f, 2.0f};
    float feedbackBase_ = 0.7f;
    float requestedFeedback_ = 0.0f;
    float lowDb_ = 0.0f, highDb_ = 0.0f;
};

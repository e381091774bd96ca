#pragma once

#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Reverb/SpringReverb/SpringCore.h"

#include <array>

// The classic amp head's spring tank: the spring engine with the feedback
// delay network as its tail, fixed EQs on both paths, separate levels for
// the spring and the tail, a low and a high shelf, and a wet level added to
// the unchanged dry signal. The tail keeps ringing across a power cycle.
class FxSpringReverbTank : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kMix,         // wet level v (dry stays 1)
        kLow,         // low shelf 30 v - 15 dB at 120 Hz
        kHigh,        // high shelf 30 v - 15 dB at 6000 Hz
        kSpringLevel, // 10 v
        kReverbLevel, // 10 v
        kFeedback,    // spring feedback v
        kNetwork,     // the network's loop gain setting
        kNumParams
    };
    static constexpr float kDelaySamples = 1323.0f; // 60 ms at 22050 Hz

    FxSpringReverbTank();
    // The stored tone and level texts name what they set.
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    void onSampleRateChanged() override;
    // The tail keeps ringing; only state that went non-finite is cleared.
    void reset() override { engine_.clearNonFiniteState(); }
    void process(float** in, float** out, int numSamples) override;
    // The two channels' spring engines in step (SpringCore::processPair).
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

    const SpringCore& engine() const { return engine_; }
    float lowGainDb() const { return lowDb_; }
    float highGainDb() const { return highDb_; }

private:
    void applyParameter(int index, float value) override;

    SpringCore engine_{SpringCore::Tail::Network, 200.0f, 2.825f};
    float lowDb_ = -15.0f, highDb_ = 0.0f;
};

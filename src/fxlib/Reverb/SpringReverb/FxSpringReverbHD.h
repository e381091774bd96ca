#pragma once

#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Reverb/SpringReverb/SpringChirp.h"
#include "Reverb/SpringReverb/SpringCore.h"

#include <array>
#include <atomic>

// A spring reverb whose spring length is one of twenty (44 to 63 ms), which
// can fire chirp bursts into the spring and the tail, with a two-band tone
// control, one or two springs and an output level meter (realtime item 0,
// read from another thread). The tail keeps ringing across a power cycle.
class FxSpringReverbHD : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kMix,          // wet 2v, dry 1 up to 0.5; then wet 1, dry 2 - 2v
        kSpringLength, // row round((1 - v) 19) of the delay table
        kChirp,        // round(6 v): each change of position fires a burst
        kDecay,        // room size 0.8 + 0.15 v, damping 8000 + 4000 v Hz, feedback 0.2 v + 0.6
        kLow,          // 12 v - 6 dB at 120 Hz
        kHigh,         // 12 v - 6 dB at 2500 Hz
        kSprings,      // round(10 v): 0 one spring, 1 two
        kNumParams
    };

    FxSpringReverbHD();
    // The stored mix and tone texts read the settings in use.
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    void onSampleRateChanged() override;
    // The tail and the meter keep going; only state that went non-finite is
    // cleared.
    void reset() override;
    void process(float** in, float** out, int numSamples) override;
    // The two channels' spring engines in step (SpringCore::processPair),
    // each instance with its own chirp and meter.
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
    int realtimeDataSize(int dataId) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;

    SpringCore& engine() { return engine_; }
    SpringChirp& chirp() { return chirp_; }
    float levelDb() const { return level_.load(std::memory_order_relaxed); }

private:
    void applyParameter(int index, float value) override;
    void meter(const float* out, int n);

    SpringChirp chirp_;
    SpringCore engine_{SpringCore::Tail::EchoAndReverb, 200.0f, 2.825f};
    float lowDb_ = 0.0f, highDb_ = 0.0f;
    int chirpPosition_ = 0;

    int meterCount_ = 0;
    float meterPeak_ = 0.00001f;
    std::atomic<float> level_{0.0f};
};

#pragma once

#include "Common/BothChannelsFrame.h"
#include "Common/oscillators/LFO.h"
#include "Modulation/PhaserFrame.h"

#include <array>

// A four-stage phaser with sweep width and rate, run at 48 kHz. The feedback
// enters between the first and second stage; half dry, half stage output.
// One instance takes both channels, each with its own stages and modulator.
class FxOrangePhaserMod : public BothChannelsFrame {
public:
    enum Param {
        kSweepWidth, // sweep scale -0.25 Q(v) - 0.1, Q the fast-rise reverse taper: -0.1 to -0.349956
        kRate,       // 0.1 + 4.9 v Hz
        kNumParams
    };

    FxOrangePhaserMod();

    void reset() override;
    void onSampleRateChanged() override;
    using BothChannelsFrame::process;
    void process(const ProcessParam& param) override;

    float sweepScale() const { return sweep_; }
    float rateHz() const { return rate_; }
    const PhaserChannel& frame(int channel) const { return channels_[static_cast<size_t>(channel)].frame; }

private:
    void applyParameter(int index, float value) override;
    struct Channel {
        PhaserChannel frame;
        LFO lfo;
        std::array<AllpassStage, 4> stages;
        float feedback = 0.0f;
    };
    void processChannel(Channel& c, const float* in, float* out, int n);

    std::array<Channel, 2> channels_;
    float sweep_ = 0.0f;
    float rate_ = 0.0f;
};

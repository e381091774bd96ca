#pragma once

#include "Common/BothChannelsFrame.h"
#include "Modulation/PhaserFrame.h"

#include <array>
#include <string>

// A ten-stage phaser with four sweep shapes (a sine, two asymmetric ramps and
// a seven-level staircase), run at 48 kHz. One instance takes both channels,
// each with its own stages, feedback memory and counter; shape, rate and
// depth are shared.
class FxPhaserProMod : public BothChannelsFrame {
public:
    enum Param {
        kRate,      // 9.9375 Q(v) + 0.0625 Hz, Q the steep audio taper: 0.0625 to 9.7446 Hz
        kDepth,     // sweep scale -0.25 v - 0.1
        kIntensity, // feedback 0.6 v; dry share 0.8 - 1.2 v below 0.25, else 0.5
        kMode,      // "NORM" below 0.4, "RISE" below 0.5, "FALL" below 0.6, else "STEP"
        kNumParams
    };
    enum Mode { kNorm = 1, kFall = 2, kRise = 3, kStep = 4 };

    FxPhaserProMod();

    // Clears the stages and the resamplers; counters and feedback stay.
    void reset() override;
    void onSampleRateChanged() override;
    using BothChannelsFrame::process;
    void process(const ProcessParam& param) override;

    // The sweep value of a mode at counter n and rate r.
    static float modulator(int mode, int n, float rateHz);
    static int modeOf(float value);

    float rateHz() const { return rate_; }
    float feedbackGain() const { return feedback_; }
    float dryShare() const { return dry_; }
    float base() const { return base_; }
    int mode() const { return mode_; }
    int counter(int channel) const { return channels_[static_cast<size_t>(channel)].sine.n; }

private:
    void applyParameter(int index, float value) override;
    struct Channel {
        PhaserChannel frame;
        std::array<AllpassStage, 10> stages;
        phaser::CounterSine sine;
        float memory = 0.0f;

        // One internal sample through the stages at coefficient a.
        float step(float x, float a, float f, float dry);
    };
    void processChannel(Channel& c, const float* in, float* out, int n);
    // Both channels in one loop, their recursions overlapping.
    void processPair(float** in, float** out, int n);

    std::array<Channel, 2> channels_;
    int mode_ = kNorm;
    float base_ = -0.6f;
    float rate_ = 0.0f, sweep_ = 0.0f, feedback_ = 0.0f, dry_ = 0.5f;
};

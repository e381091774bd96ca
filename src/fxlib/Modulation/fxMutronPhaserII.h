#pragma once

#include "Common/FxFrame.h"
#include "Modulation/PhaserFrame.h"

#include <array>

// A four-stage phaser pedal with rate, depth and feedback, run at 48 kHz.
// Its output is the stage chain alone; the feedback around the chain gives
// the peaks and notches. Mono.
class fxMutronPhaserII : public FxFrame {
public:
    enum Param {
        kRate,     // 9.9 P(v) + 0.1 Hz, P the default knob taper: 0.1 to 9.9882 Hz
        kDepth,    // sweep scale -0.25 v - 0.1
        kFeedback, // 0.6 v + 0.25
        kNumParams
    };

    fxMutronPhaserII();

    // Clears the stages and the resamplers; the sweep and the feedback
    // memory go on where they stood.
    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    float rateHz() const { return rate_; }
    float sweepScale() const { return sweep_; }
    float feedbackGain() const { return feedback_; }
    int counter() const { return sine_.n; }

private:
    void applyParameter(int index, float value) override;
    PhaserChannel frame_;
    std::array<AllpassStage, 4> stages_;
    phaser::CounterSine sine_;
    float memory_ = 0.0f;
    float rate_ = 0.0f, sweep_ = 0.0f, feedback_ = 0.0f;
};

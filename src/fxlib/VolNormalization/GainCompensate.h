#pragma once

#include "Common/FxFrame.h"

#include <array>

// The gain stage at the end of the live signal path: turns the difference
// between a target and a measured level into a linear gain of at most +12 dB.
class GainCompensate : public FxFrame {
public:
    enum Param {
        kMeasuredDb, // dB, any value
        kTargetDb,   // dB, any value
        kSmoothing,  // any value other than 0 turns the 1 % per-sample glide on
        kGainReadout, // writing stores the current linear gain (the value is ignored)
        kNumParams
    };

    GainCompensate();

    void reset() override;
    void process(float** in, float** out, int numSamples) override;

private:
    void applyParameter(int index, float value) override;

    float measured_db = 0.0f;
    float target_db = 0.0f;
    float gain = 1.0f;
    float smoothed_gain = 0.0f;
    bool smoothing = false;
};

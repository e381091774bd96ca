#pragma once

#include "Common/FxCommon.h"

#include <array>

// The gain stage at the end of the live signal path: turns the difference
// between a target and a measured level into a linear gain of at most +12 dB.
class GainCompensate : public FxCommon {
public:
    enum Param {
        kMeasuredDb, // dB, any value
        kTargetDb,   // dB, any value
        kSmoothing,  // any value other than 0 turns the 1 % per-sample glide on
        kGainReadout, // writing stores the current linear gain (the value is ignored)
        kNumParams
    };

    GainCompensate() = default;

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void reset() override;
    void process(float** in, float** out, int numSamples) override;

private:
    float measured_db = 0.0f;
    float target_db = 0.0f;
    std::array<float, kNumParams> stored{};
    float gain = 1.0f;
    float smoothed_gain = 0.0f;
    bool smoothing = false;
};

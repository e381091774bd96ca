#pragma once

#include "Common/MonoFrame.h"

#include <array>
#include <vector>

// Flanger pedal: a cosine sweeps one tap of a line around a manual delay of
// 4.1 to 8.1 ms; the tap is fed back into the line and added to the
// untouched dry signal at a fixed wet gain of 0.6. Manual and depth glide
// together and land on their targets exactly. Mono.
class fxEVH117Flanger : public MonoFrame {
public:
    enum Param {
        kManual,   // 4.1 to 8.1 ms
        kDepth,    // excursion 0 to 4 ms
        kRate,     // 0.01 to 4.872 Hz
        kFeedback, // loop gain 0 to 0.9
        kNumParams
    };

    static constexpr int kLineLength = 44100;

    fxEVH117Flanger();

    void reset() override;
    void onSampleRateChanged() override;

    static float rateLawHz(float value);

    float manualSmoothed() const { return manualSmoothed_; }
    float manualTarget() const { return manualTarget_; }
    float depthSmoothed() const { return depthSmoothed_; }
    float depthTarget() const { return depthTarget_; }
    float rateTarget() const { return rateTarget_; }

private:
    void applyParameter(int index, float value) override;
    static constexpr int kChunk = 64;
    void processBlock(const float* in, float* out, int n) override;
    void processChunk(const float* in, float* out, int n);

    float inputGain_ = 1.0f;
    float wetGain_ = 0.0f;
    float rateSmoothed_ = 0.08f;
    float depthSmoothed_ = 0.0f;
    int write_ = 0;
    int counter_ = 0;
    float feedback_ = 0.0f;
    float rateTarget_ = 0.01f;
    float depthTarget_ = 0.0f; // seconds, as the manual delay
    float wetGainTarget_ = 0.6f;
    float manualTarget_ = 0.0f;
    std::vector<float> line_ = std::vector<float>(kLineLength, 0.0f);
    float lastDelayed_ = 0.0f;
    float manualSmoothed_ = 0.0f;
};

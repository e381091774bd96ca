#pragma once

#include "Common/MonoFrame.h"

#include <array>

// A pure pitch vibrato: the signal passes a short delay whose length a cosine
// sweeps around 2.1 ms, and only the delayed signal is heard. Mono.
class FxVibrato : public MonoFrame {
public:
    enum Param {
        kRate,  // 9.92 x + 0.08 Hz
        kDepth, // up to 2 ms of swing
        kNumParams
    };
    static constexpr int kLineLength = 10000;

    FxVibrato();

    void reset() override;
    void onSampleRateChanged() override;

    float baseDelaySamples() const { return baseDelay_; }
    float rateTargetHz() const { return rateTarget_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    float rateSmoothed_ = 5.0f;
    float depthSmoothed_ = 0.0f; // samples
    float rateTarget_ = 0.0f;
    float depthTarget_ = 0.0f;
    int writeIndex_ = 0;
    int lfoCounter_ = 0;
    std::array<float, kLineLength> line_{};
    float baseDelay_ = 0.0f;         // 2.1 ms in samples
    float depthScaleSeconds_ = 0.002f; // swing per unit of depth
};

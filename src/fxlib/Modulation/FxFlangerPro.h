#pragma once

#include "Common/FxFrame.h"
#include "Common/oscillators/LFO.h"

#include <array>
#include <vector>

// Feedback flanger with odd and even modes: a 20 ms line swept by a
// triangle around a manual delay, its tap fed back and mixed half and half
// with the dry signal. "Odd" inverts the tap in the feedback and the output
// (a notch at 0 Hz), "Even" keeps it. Mono.
class FxFlangerPro : public FxFrame {
public:
    enum Param {
        kRate,     // 0.04 to 8 Hz in three straight pieces
        kDepth,    // sweep 0 to about 0.99 of the manual delay
        kManual,   // 0.1 to 6.1 ms
        kFeedback, // 0 to 0.9
        kMode,     // "Odd" below 0.5, "Even" above
        kNumParams
    };

    FxFlangerPro();

    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    static float rateLawHz(float value);

    float rateHz() const { return lfo_.getRate(); }
    // Delay of the last sample read, in samples.
    float lastDelay() const { return lastDelay_; }
    int lineLength() const { return static_cast<int>(line_.size()); }

private:
    void applyParameter(int index, float value) override;
    static constexpr int kChunk = 64;
    void processChunk(const float* in, float* out, int n);

    float depthSmoothed_ = 0.0f; // seconds
    int write_ = 0;
    float feedback_ = 0.0f;
    float depthTarget_ = 0.0f; // seconds
    LFO lfo_;
    float lfoSmoothed_ = 0.0f;
    std::vector<float> line_;
    float manualSmoothed_ = 0.0f; // seconds
    float manualTarget_ = 0.0f;
    float lastDelay_ = 0.0f;
};

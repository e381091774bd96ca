#pragma once

#include "Common/FxFrame.h"
#include "Common/filters/SweepSection.h"

#include <array>
#include <vector>

// Self-sweeping wah: a cosine oscillator moves a band-pass between a lower
// and an upper frequency (Q 2 at the lower, 4 at the upper), blended with
// the dry signal. The sweep follows time only, not the playing.
class FxAutoWah : public FxFrame {
public:
    enum Param {
        kRate,  // 4.92 T(v) + 0.08 Hz
        kUpper, // (1600 - lower) v + lower Hz
        kLower, // 300 v + 200 Hz; moves the upper target with it
        kMix,   // wet share
        kNumParams
    };

    FxAutoWah();
    void reset() override {}
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;

    float rateHz() const { return rate_; }
    float rateTargetHz() const { return rateTarget_; }
    float upperHz() const { return upper_; }
    float upperTargetHz() const { return upperTarget_; }
    // The design of the last sample and the oscillator's sample counter.
    float centreHz() const { return centre_; }
    float quality() const { return q_; }
    int counter() const { return counter_; }

private:
    void applyParameter(int index, float value) override;
    void applyUpper();
    void block(const float* x, float* y, int n);

    float rateTarget_ = 0.0f, upperTarget_ = 0.0f, lower_ = 0.0f, mix_ = 0.0f;
    // A new instance starts fast and low, then glides to its settings.
    float rate_ = 10.0f, upper_ = 200.0f;
    int counter_ = 0;
    float centre_ = 0.0f, q_ = 0.0f;
    SweepSection section_;
    std::vector<float> wet_;
};

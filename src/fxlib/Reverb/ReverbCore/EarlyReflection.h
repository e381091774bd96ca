#pragma once

#include "Common/AutoBuffer.h"

#include <array>
#include <cstddef>
#include <vector>

// Six taps of a recirculating line on the (mono-summed) input: a cluster of
// early reflections ahead of a reverb network. Tap set 0 holds the lengths at
// 44.1 kHz, set 1 the same lengths doubled; both share one set of gains. The
// lengths follow the rate, and the ring grows with it so that the longest
// tap of either set stays inside it.
class EarlyReflection {
public:
    static constexpr int kTaps = 6;
    static constexpr int kRingLength = 3072; // up to about 131 kHz
    static constexpr float kMaxFeedback = 0.3f;
    static const std::array<int, kTaps> kTapLengths; // set 0, samples at 44.1 kHz
    static const std::array<float, kTaps> kTapGains;

    EarlyReflection();

    // Stores the rate, sizes the ring for it and clears the ring and the
    // positions (allocates when the ring grows: call it when preparing).
    void setSampleRate(float rate);
    // Room for blocks of up to n samples without allocating.
    void reserveBlock(int n) { scratch_.reserve(n); }
    // 0: tap set 0; any other value: tap set 1. Clears nothing.
    void setDelayTapType(int type);
    // Recirculation gain, at most 0.3 (no lower limit; NaN keeps the gain).
    void setFeedback(float feedback);
    // channels below 2: reads in[0], writes out[0]; otherwise the mean of
    // in[0] and in[1] goes in and the same reflections go to out[0] and
    // out[1]. The inputs are read before any output is written.
    void process(float** in, float** out, int n, int channels);

    float sampleRate() const { return rate_; }
    float feedback() const { return feedback_; }
    int tapType() const { return type_; }
    // Tap k's length in samples at the current rate for the current set.
    int tapDelay(int k) const { return delays_[static_cast<size_t>(type_)][static_cast<size_t>(k)]; }
    int ringLength() const { return static_cast<int>(ring_.size()); }

private:
    float rate_ = 44100.0f;
    float feedback_ = kMaxFeedback;
    int type_ = 0;
    std::array<std::array<int, kTaps>, 2> delays_{};
    std::vector<float> ring_;
    int write_ = 0;
    AutoBuffer scratch_;
};

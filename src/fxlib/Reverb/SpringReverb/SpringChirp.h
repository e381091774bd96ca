#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/oscillators/Random31.h"

#include <array>
#include <vector>

// The chirp burst of the spring with chirp echoes: a short pulse of random
// strength and sign recirculating through a delay of the spring's length,
// falling by a random feedback per pass. Runs at the spring engine's 22050 Hz
// and hands the engine two low-passed copies: one for the spring's input
// (7 kHz), one for the reverb tail (250 Hz). Its random draws come from its
// own generator, seeded once when it is made.
class SpringChirp {
public:
    static constexpr int kRingLength = 4410;

    SpringChirp();

    // Sizes the block buffers and designs the two low-passes.
    void prepare(int longestInternalBlock);
    // Arms one burst at the spring's delay (samples at 22050 Hz).
    void arm(float springDelay);
    // One internal block of m samples; then spring() and tail() hold the
    // burst low-passed at 7 kHz and at 250 Hz.
    void run(int m);

    const float* spring() const { return c7_.data; }
    const float* tail() const { return c250_.data; }
    const float* burst() const { return c_.data; }

    Random31& random() { return random_; }
    int burstDelay() const { return d2_; }
    float burstFeedback() const { return feedback_; }
    float amplitude() const { return amplitude_; }
    bool armed() const { return trigger_; }

private:
    std::vector<float> ring_;
    int write_ = 0;
    int d2_ = 221;
    float feedback_ = 0.5f;
    float last_ = 0.0f;
    float amplitude_ = 0.0f;
    bool trigger_ = false;
    AutoBuffer pulse_, c_, c7_, c250_;
    FiltBiquad lowPass7k_, lowPass250_;
    Random31 random_;
};

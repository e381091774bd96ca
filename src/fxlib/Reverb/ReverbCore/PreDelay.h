#pragma once

#include <vector>

// A plain delay of up to 100 ms ahead of a reverb, one channel. The ring
// holds 20000 samples, more at rates where 100 ms would not fit.
class PreDelay {
public:
    static constexpr int kRingLength = 20000;
    static constexpr float kLongestMs = 100.0f;

    PreDelay();

    // Stores the rate and sizes the ring for 100 ms at it (a ring that
    // changes length starts silent); the delay keeps its samples until the
    // next setDelay.
    void setSampleRate(float rate);
    // Delay = trunc(ms x 0.001 x rate) with ms limited to 0 .. 100 (NaN: 0).
    void setDelay(float milliseconds);
    // Silences the ring; delay and positions back to 0.
    void reset();
    // in and out may be the same buffer.
    void process(const float* in, float* out, int n);

    int delaySamples() const { return delay_; }
    int ringLength() const { return static_cast<int>(ring_.size()); }

private:
    std::vector<float> ring_;
    int write_ = 0;
    int read_ = 0;
    int delay_ = 0;
    float rate_ = 44100.0f;
};

#pragma once

namespace Vantor::Common::DSP {

// The first-order DC blocker y = x - x' + R y'.
class DCBlocker {
public:
    // R is limited to 0.9 .. 0.9999.
    void configure(float R);
    // R = 1 - 2 pi freqHz / sampleRate, limited the same way.
    void configure(float freqHz, float sampleRate);
    void processBlock(const float* in, float* out, int n);
    void reset()
    {
        x1_ = 0.0f;
        y1_ = 0.0f;
    }

    float pole() const { return R_; }

private:
    float R_ = 0.995f;
    float x1_ = 0.0f;
    float y1_ = 0.0f;
};

} // namespace Vantor::Common::DSP

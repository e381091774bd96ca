#pragma once

namespace Vantor::Common::DSP {

// The root of a one-pole smoothed mean square over a window in milliseconds.
class RMSDetector {
public:
    RMSDetector(float windowMs, float sampleRate) { configure(windowMs, sampleRate); }

    void configure(float windowMs, float sampleRate);
    void setSampleRate(float sampleRate) { configure(windowMs_, sampleRate); }
    // Windows below 1 ms count as 1 ms.
    void calculateCoefficient();
    float process(float x);
    void processBlock(const float* in, float* out, int n);
    float getCurrentLevel() const;
    void reset() { meanSquare_ = 0.0f; }

private:
    float windowMs_;
    float sampleRate_;
    float k_ = 0.0f;
    float meanSquare_ = 0.0f;
};

} // namespace Vantor::Common::DSP

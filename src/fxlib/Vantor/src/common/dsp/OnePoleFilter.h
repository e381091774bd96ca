#pragma once

namespace Vantor::Common::DSP {

// A one-pole low-pass filter (type 0); any other type is a first-order
// high-pass built from the same pole.
class OnePoleFilter {
public:
    enum Type { LowPass = 0, HighPass = 1 };

    // freqHz is limited to 20 Hz .. 20 kHz.
    void configure(Type type, float freqHz, float sampleRate);
    void processBlock(const float* in, float* out, int n);
    void reset() { z_ = 0.0f; }
    void resetCoeff()
    {
        a_ = 1.0f;
        b_ = 0.0f;
    }

    float coefficientA() const { return a_; }
    float coefficientB() const { return b_; }

private:
    int type_ = 0;
    float a_ = 0.0f;
    float b_ = 0.0f;
    float z_ = 0.0f;
};

} // namespace Vantor::Common::DSP

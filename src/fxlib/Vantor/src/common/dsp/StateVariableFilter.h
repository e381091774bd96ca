#pragma once

namespace Vantor::Common::DSP {

// A Chamberlin state-variable filter with low-pass, high-pass, band-pass and
// notch outputs.
class StateVariableFilter {
public:
    enum Mode { LowPass = 0, HighPass, BandPass, Notch };

    // freqHz limited to 20 Hz .. 20 kHz, Q to 0.5 .. 10.
    void configure(float freqHz, float Q, float sampleRate);
    void processBlock(const float* in, float* out, int n, Mode mode);
    void reset()
    {
        band_ = 0.0f;
        low_ = 0.0f;
    }

private:
    float F_ = 0.0f;
    float damping_ = 0.5f;
    float band_ = 0.0f;
    float low_ = 0.0f;
};

} // namespace Vantor::Common::DSP

/*
 * Runs a two-integrator filter whose band and low states carry over between blocks, so a signal
 * may be split anywhere and the mode switched without clearing them.
 */
#include "Vantor/src/common/dsp/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Common::DSP {

void StateVariableFilter::configure(float freqHz, float Q, float sampleRate)
{
    const float f = std::clamp(freqHz, 20.0f, 20000.0f);
    // At 1 kHz and 48 kHz this is 2 sin(0.0654), about 0.131.
    F_ = 2.0f * std::sin(6.2831855f * f / sampleRate * 0.5f);
    damping_ = 1.0f / std::clamp(Q, 0.5f, 10.0f);
}

void StateVariableFilter::processBlock(const float* in, float* out, int n, Mode mode)
{
    float band = band_, low = low_;
    for (int i = 0; i < n; ++i) {
        const float hp = in[i] - damping_ * band - low;
        band = band + F_ * hp;
        // Uses the band value just updated, so these steps cannot be swapped.
        low = low + F_ * band;
        switch (mode) {
        case LowPass: out[i] = low; break;
        case HighPass: out[i] = hp; break;
        case BandPass: out[i] = band; break;
        case Notch: out[i] = hp + low; break;
        }
    }
    band_ = band;
    low_ = low;
}

} // namespace Vantor::Common::DSP

/*
 * Filters blocks with one pole that configure derives from the cutoff, carrying a single state
 * value between calls.
 */
#include "Vantor/src/common/dsp/OnePoleFilter.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Common::DSP {

void OnePoleFilter::configure(Type type, float freqHz, float sampleRate)
{
    const float f = std::clamp(freqHz, 20.0f, 20000.0f);
    const float e = std::exp(-6.2831855f * f / sampleRate);
    type_ = type;
    if (type == LowPass) {
        a_ = 1.0f - e;
        b_ = e;
    } else {
        a_ = e;
        // Makes the gain one at half the sample rate, where it is 2b / (1 + a).
        b_ = (1.0f + e) / 2.0f;
    }
}

void OnePoleFilter::processBlock(const float* in, float* out, int n)
{
    // Low-pass keeps its last output here, high-pass a y - b x.
    float z = z_;
    if (type_ == LowPass) {
        for (int i = 0; i < n; ++i) {
            z = a_ * in[i] + b_ * z;
            out[i] = z;
        }
    } else {
        // b (1 - z^-1) / (1 - a z^-1) in transposed form: one state value.
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float y = b_ * x + z;
            z = a_ * y - b_ * x;
            out[i] = y;
        }
    }
    z_ = z;
}

} // namespace Vantor::Common::DSP

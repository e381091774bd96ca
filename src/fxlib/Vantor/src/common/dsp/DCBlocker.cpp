/*
 * Removes the constant part of a signal, carrying the last input and output from block to block.
 */
#include "Vantor/src/common/dsp/DCBlocker.h"

#include <algorithm>

namespace Vantor::Common::DSP {

void DCBlocker::configure(float R)
{
    R_ = std::clamp(R, 0.9f, 0.9999f);
}

void DCBlocker::configure(float freqHz, float sampleRate)
{
    // At 48 kHz, 10 Hz gives R of about 0.9987.
    configure(1.0f - 6.2831855f * freqHz / sampleRate);
}

void DCBlocker::processBlock(const float* in, float* out, int n)
{
    float x1 = x1_, y1 = y1_;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = x - x1 + R_ * y1;
        x1 = x;
        y1 = y;
        out[i] = y;
    }
    x1_ = x1;
    y1_ = y1;
}

} // namespace Vantor::Common::DSP

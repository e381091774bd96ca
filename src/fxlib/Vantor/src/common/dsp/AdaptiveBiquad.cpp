/*
 * Runs a section as the base class's second-order recursion or a first-order one, as firstOrder_
 * says. Each configure path sets that flag with the coefficients; process and processShort branch
 * on it and share x1_ and y1_.
 */
#include "Vantor/src/common/dsp/AdaptiveBiquad.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Common::DSP {

void AdaptiveBiquad::reset()
{
    // Clears the history only; coefficients and mode stay.
    BiquadFilter::reset();
}

void AdaptiveBiquad::configure(Type type, float freqHz, float Q, float gainDb, float sampleRate)
{
    firstOrder_ = false;
    BiquadFilter::configure(type, freqHz, Q, gainDb, sampleRate);
}

void AdaptiveBiquad::configureFirstOrder(Type type, float freqHz, float sampleRate)
{
    const float f = std::clamp(freqHz, 20.0f, 20000.0f);
    if (type != LowPass && type != HighPass) {
        configure(type, f, 0.707f, 0.0f, sampleRate);
        return;
    }
    firstOrder_ = true;
    // Prewarped corner: 1 kHz at 48 kHz gives K = 0.0655, b0_ = b1_ = 0.0615 and a1_ = -0.877, so
    // unity gain at 0 Hz.
    const float K = std::tan(6.2831855f * f / sampleRate * 0.5f);
    const float n = 1.0f / (1.0f + K);
    if (type == LowPass) {
        b0_ = K * n;
        b1_ = K * n;
    } else {
        b0_ = n;
        b1_ = -n;
    }
    // Zeroed because blocks of 32 samples or more run the base class's full recursion, which reads
    // b2_ and a2_.
    b2_ = 0.0f;
    a0_ = 1.0f;
    a1_ = (K - 1.0f) * n;
    a2_ = 0.0f;
}

void AdaptiveBiquad::configureFromOrder(Type type, int order, float freqHz, float Q, float gainDb, float sampleRate)
{
    if (order == 1)
        configureFirstOrder(type, freqHz, sampleRate);
    else
        configure(type, freqHz, Q, gainDb, sampleRate);
}

void AdaptiveBiquad::processShort(const float* in, float* out, int n)
{
    if (!firstOrder_) {
        BiquadFilter::processShort(in, out, n);
        return;
    }
    // process()'s first-order recursion with the history in locals.
    const float b0 = b0_, b1 = b1_, a1 = a1_;
    float x1 = x1_, y1 = y1_;
    for (int i = 0; i < n; ++i) {
        // Read before out[i] is written, so in and out may be one buffer.
        const float x = in[i];
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        out[i] = y;
    }
    x1_ = x1;
    y1_ = y1;
}

float AdaptiveBiquad::process(float x)
{
    if (!firstOrder_)
        return BiquadFilter::process(x);
    const float y = b0_ * x + b1_ * x1_ - a1_ * y1_;
    x1_ = x;
    y1_ = y;
    return y;
}

} // namespace Vantor::Common::DSP

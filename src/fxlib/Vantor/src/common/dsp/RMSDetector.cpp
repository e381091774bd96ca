/*
 * Measures signal level by smoothing the squared input with one pole and rooting the result; a new
 * window or rate changes only the coefficient, so the running mean square carries on.
 */
#include "Vantor/src/common/dsp/RMSDetector.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Common::DSP {

void RMSDetector::configure(float windowMs, float sampleRate)
{
    windowMs_ = windowMs;
    sampleRate_ = sampleRate;
    calculateCoefficient();
}

void RMSDetector::calculateCoefficient()
{
    // For 10 ms at 48 kHz, k_ = 1 - exp(-2.2 / 480), about 0.0046.
    k_ = 1.0f - std::exp(-2.2f / (std::max(windowMs_, 1.0f) * 0.001f * sampleRate_));
}

float RMSDetector::process(float x)
{
    meanSquare_ = (1.0f - k_) * meanSquare_ + k_ * x * x;
    return std::sqrt(meanSquare_);
}

void RMSDetector::processBlock(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

float RMSDetector::getCurrentLevel() const
{
    return std::sqrt(meanSquare_);
}

} // namespace Vantor::Common::DSP

#include "Vantor/src/common/dsp/EnvelopeDetector.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Common::DSP {

void EnvelopeDetector::configure(float attackMs, float releaseMs, float sampleRate)
{
    attackMs_ = attackMs;
    releaseMs_ = releaseMs;
    sampleRate_ = sampleRate;
    calculateCoefficients();
}

void EnvelopeDetector::calculateCoefficients()
{
    attackCoefficient_ = std::exp(-2.2f / (std::max(attackMs_, 0.1f) * sampleRate_ * 0.001f));
    releaseCoefficient_ = std::exp(-2.2f / (std::max(releaseMs_, 1.0f) * sampleRate_ * 0.001f));
}

void EnvelopeDetector::processBlock(const float* in, float* out, int n)
{
    // The follower runs on a copy: a store to out[] could alias the level
    // and would send it through memory every sample.
    EnvelopeDetector local = *this;
    for (int i = 0; i < n; ++i)
        out[i] = local.process(in[i]);
    level_ = local.level_;
}

} // namespace Vantor::Common::DSP

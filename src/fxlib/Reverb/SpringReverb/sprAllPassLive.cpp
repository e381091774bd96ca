/*
 * Runs one second-order section in two forms that share coefficients but not history: blocks go
 * through section_, single samples through x1_ to y2_. Switching between the two within one stream
 * would therefore break the continuity of the recursion.
 */
#include "Reverb/SpringReverb/sprAllPassLive.h"

#include "Common/filters/BiquadStep.h"

void sprAllPassLive::clear()
{
    x1_ = x2_ = y1_ = y2_ = 0.0f;
    setCoeffs(3.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    section_.clearHistory();
}

void sprAllPassLive::setCoeffs(float b0, float b1, float b2, float a1, float a2)
{
    b0_ = b0;
    b1_ = b1;
    b2_ = b2;
    a1_ = a1;
    a2_ = a2;
    // Raw coefficients keep the 60 Hz design frequency, so the section takes
    // the vector path.
    section_.setCoeffs(b0, b1, b2, a1, a2);
}

void sprAllPassLive::process(const float* in, float* out, int n)
{
    if (n > 0)
        section_.vDSP_process(in, out, static_cast<unsigned>(n));
}

float sprAllPassLive::computeSample(float x)
{
    return directFormOneStep(x, b0_, b1_, b2_, a1_, a2_, x1_, x2_, y1_, y2_);
}

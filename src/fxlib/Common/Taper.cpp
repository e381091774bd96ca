#include "Common/Taper.h"

void Taper::setKnob(float k)
{
    targetGain = law(type, k);
}

void Taper::process(const float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        currentGain = targetGain * 0.002f + currentGain * 0.998f;
        out[i] = in[i] * currentGain;
    }
}

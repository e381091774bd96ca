#include "Common/Taper.h"

void Taper::setKnob(float k)
{
    targetGain = law(type, k);
}

void Taper::process(const float* in, float* out, unsigned n)
{
    float gain = currentGain;
    unsigned i = 0;
    for (; i < n; ++i) {
        const float next = targetGain * 0.002f + gain * 0.998f;
        // Once the glide has settled the gain no longer moves: the rest of
        // the block is one plain product.
        if (next == gain)
            break;
        gain = next;
        out[i] = in[i] * gain;
    }
    for (; i < n; ++i)
        out[i] = in[i] * gain;
    currentGain = gain;
}

#include "Common/Taper.h"

namespace {

struct Law {
    float a1, a2, a3, a4;
};

Law lawOf(int type)
{
    switch (type) {
    case 1: // steep audio taper, about -20.5 dB at mid travel
        return {0.10472367f, 0.015714189f, -0.25059655f, 1.1044569f};
    case 4: // reverse tapers: fast rise
        return {4.2198057f, -7.5541687f, 6.5048833f, -2.1706967f};
    case 5:
        return {2.1152706f, -1.8343599f, 0.9410628f, -0.2210745f};
    default: // audio taper, about -10.6 dB at mid travel
        return {0.37623838f, 0.31467932f, 0.16335705f, 0.1445363f};
    }
}

} // namespace

float Taper::law(int lawType, float k)
{
    const Law l = lawOf(lawType);
    return ((l.a2 * k * k + l.a1 * k) + l.a3 * k * k * k) + l.a4 * k * k * k * k;
}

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

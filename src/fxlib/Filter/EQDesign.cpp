#include "Filter/EQDesign.h"

#include "Common/DspMath.h"

float eqdesign::levelGain(float db)
{
    return dbToGain(gainDb(db));
}

void LevelGlide::process(const float* in, float* out, int n)
{
    float s = current_;
    const float target = target_;
    int i = 0;
    // Gliding: one step per sample.
    for (; i < n; ++i) {
        const float next = s + (target - s) * 0.01f;
        if (next == s)
            break;
        s = next;
        out[i] = s * in[i];
    }
    // Settled where a step no longer moves it: a plain gain from here on,
    // the same floats as stepping on, in vector lanes.
    for (; i < n; ++i)
        out[i] = s * in[i];
    current_ = s;
}

#pragma once

#include <cmath>

// The soft saturator of the analog delays' feedback loops: exactly h up to
// 0.2 in magnitude, then bending (slope 1.125 at the knee) toward 1.3247,
// odd about 0.
inline float loopSaturate(float h)
{
    float m = std::fabs(h);
    if (m > 0.2f)
        m = 5.6234f * (m - 0.2f) / (5.0f * (m - 0.2f) + 5.0f) + 0.2f;
    return h < 0.0f ? -m : m;
}

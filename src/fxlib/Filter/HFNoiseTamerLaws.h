#pragma once

#include "Common/FastMath.h"

#include <algorithm>
#include <cmath>

// The control laws of the hiss tamers, per sample.
namespace hisstamer {

// r^gamma for a level ratio r in 0..1 (and a positive gamma), per sample:
// through the shared log2 and exp2, within a few parts in 10^7.
inline float ratioPower(float r, float gamma)
{
    return r > 0.0f ? fastmath::exp2(gamma * fastmath::log2(r)) : 0.0f;
}

// Where a low-pass tamer opens to at or above the threshold (before the
// 0.49 x rate limit).
inline constexpr float kOpenHz = 48000.0f;

// The corner a low-pass tamer heads for at level ratio r: the base cutoff in
// silence, the open frequency at the threshold, bent by gamma between.
inline float cutoffTarget(float r, float base, float openRatio, float gamma, float rate)
{
    const float highest = 0.49f * rate;
    if (r > 1.0f)
        return std::min(base * openRatio, highest);
    return std::min(base * (1.0f + (openRatio - 1.0f) * ratioPower(r, gamma)), highest);
}

// One smoothing step of the corner, kept within 0 .. 0.49 x rate.
inline float glideCutoff(float fc, float target, float s, float rate)
{
    const float highest = 0.49f * rate;
    float c = fc + (target - fc) * s;
    if (c > highest || std::isnan(c))
        c = highest;
    return std::max(c, 0.0f);
}

} // namespace hisstamer

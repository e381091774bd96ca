#pragma once

#include <cmath>

// Bounds for values that come from outside the effect (presets, imported
// banks, host automation, MIDI, the page). std::clamp lets NaN through, and
// NaN or an out-of-range value converted to an integer is undefined, so every
// value that becomes an index, a delay, a table row, a count, a text or a
// filter design passes through one of these first.

// v limited to [lo, hi]; NaN gives nanValue (the low end unless stated).
inline float boundedValue(float v, float lo, float hi, float nanValue)
{
    if (std::isnan(v))
        return nanValue;
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float boundedValue(float v, float lo, float hi)
{
    return boundedValue(v, lo, hi, lo);
}

inline double boundedValue(double v, double lo, double hi)
{
    if (std::isnan(v))
        return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

// A parameter value limited to 0..1 (NaN gives 0).
inline float boundedUnit(float v)
{
    return boundedValue(v, 0.0f, 1.0f);
}

// v if it is finite, otherwise fallback.
inline float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// The integer part of x (truncated toward zero, as a C cast does) limited to
// [lo, hi]; NaN gives lo. Safe for any double, infinities included.
inline int boundedIndex(double x, int lo, int hi)
{
    if (!(x >= static_cast<double>(lo)))
        return lo;
    if (x >= static_cast<double>(hi))
        return hi;
    return static_cast<int>(x);
}

// The choice index of a discrete parameter value (index / 1000) as the effect
// reads it, int(1000 v), limited to 0..count-1.
inline int choiceIndex(float v, int count)
{
    return boundedIndex(static_cast<double>(v) * 1000.0, 0, count - 1);
}

// As choiceIndex, rounding to the nearest index first (int(1000 v + 0.5)).
inline int roundedChoiceIndex(float v, int count)
{
    return boundedIndex(static_cast<double>(v) * 1000.0 + 0.5, 0, count - 1);
}

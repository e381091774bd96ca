#pragma once

#include <cmath>

// One-pole coefficient per sample for a time constant: 1 - exp(-1 / (t rate)).
// A time of 0 gives 1 through the IEEE infinity of 1/0.
inline float onePoleCoefficient(float timeSeconds, float rate)
{
    return 1.0f - std::exp(-1.0f / (timeSeconds * rate));
}

inline float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

inline float gainToDb(float gain)
{
    return 20.0f * std::log10(gain);
}

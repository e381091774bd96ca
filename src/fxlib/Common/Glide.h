#pragma once

#include <cmath>

// A knob's one-pole glide toward its target, value + (target - value) rate
// per sample, as the effects' block loops step it.
namespace glide {

// Whether a step leaves value where it is. A step depends only on value,
// target and rate, so every later step then leaves it too, and a block can
// use the value as a constant, with the step-by-step loop's floats exactly.
inline bool settled(float value, float target, float rate)
{
    return value + (target - value) * rate == value;
}

// One step that lands on the target once within snap of it (a delay's
// glide toward its time, which would otherwise creep up on it for ever).
inline float snapped(float value, float target, float rate, float snap)
{
    const float next = value + (target - value) * rate;
    return std::fabs(target - next) < snap ? target : next;
}

} // namespace glide

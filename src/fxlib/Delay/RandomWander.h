#pragma once

#include "Common/oscillators/Random31.h"

// The slight random wander of a delay's read (a drum's or a tape's): an
// offset drawn between low and high samples at each control step.
struct RandomWander {
    float next() { return between(random, low, high); }

    // low + (high - low) r, r the generator's next value over 2^31.
    static float between(Random31& random, float low, float high)
    {
        return low + (high - low) * (static_cast<float>(random.next()) * kScale);
    }

    static constexpr float kScale = 4.656613e-10f; // 2^-31
    float low = 8.82f, high = 22.05f;
    Random31 random;
};

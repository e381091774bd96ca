#pragma once

#include "Common/ParamBounds.h"

#include <array>
#include <cmath>
#include <cstddef>

// The early-reflection taps' lengths in samples at 44.1 kHz, before the
// size scales the later five.
inline constexpr int kEarlyTapBase[6] = {43, 149, 517, 471, 142, 104};

// A length in samples to the nearest whole sample, halves away from zero,
// within a line's reach.
inline int roundedSamples(double samples)
{
    return boundedIndex(std::round(samples), 0, 1 << 26);
}

// One channel of a recirculating multi-tap line: each output sample is the
// taps' weighted sum, read before the input plus feedback times that sum is
// written. Returns the write position the next block starts from.
template <size_t Taps>
inline int runTapRing(float* ring, int length, int write, std::array<int, Taps> taps, const float* gains,
                      float feedback, const float* x, float* y, int n)
{
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (size_t k = 0; k < Taps; ++k) {
            int at = write - taps[k];
            if (at < 0)
                at += length;
            sum += gains[k] * ring[at];
        }
        ring[write] = feedback * sum + x[i];
        if (++write >= length)
            write = 0;
        y[i] = sum;
    }
    return write;
}

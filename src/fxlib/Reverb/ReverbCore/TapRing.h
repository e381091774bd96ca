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
// written. Returns the write position the next block starts from. Each
// sample's sum adds the taps' products in tap order from 0.
int runTapRing(float* ring, int length, int write, const int* taps, int tapCount, const float* gains,
               float feedback, const float* x, float* y, int n);

template <size_t Taps>
inline int runTapRing(float* ring, int length, int write, std::array<int, Taps> taps, const float* gains,
                      float feedback, const float* x, float* y, int n)
{
    return runTapRing(ring, length, write, taps.data(), static_cast<int>(Taps), gains, feedback, x, y, n);
}

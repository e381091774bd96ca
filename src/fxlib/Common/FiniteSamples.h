#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Samples that are not numbers or are infinite (an upstream plug-in gone
// wrong, a corrupt file) turn every recursive filter they reach into NaN for
// good. These helpers find them and replace them with silence.

inline bool isFiniteSample(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// Replaces every sample of x[0 .. n) that is not finite by 0 and returns how
// many there were. The common case, all finite, is one pass that only reads.
inline int silenceNonFinite(float* x, int n)
{
    std::uint32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= isFiniteSample(x[i]) ? 0u : 1u;
    if (any == 0)
        return 0;
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (!isFiniteSample(x[i])) {
            x[i] = 0.0f;
            ++count;
        }
    return count;
}

// True when every sample of x[0 .. n) is finite.
inline bool allFinite(const float* x, std::size_t n)
{
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i)
        any |= isFiniteSample(x[i]) ? 0u : 1u;
    return any == 0;
}

// For the memory of a recursion (a delay line, a filter history): all of it
// back to silence when any value is not finite, as NaN never leaves a
// recursion by itself; a finite memory stays as it is.
inline void clearIfAnyNonFinite(float* x, std::size_t n)
{
    if (x != nullptr && !allFinite(x, n))
        for (std::size_t i = 0; i < n; ++i)
            x[i] = 0.0f;
}

// A state value that went non-finite is put back to rest (0); a finite one is
// kept. For reset() of effects whose design keeps their state.
inline void clearIfNonFinite(float& state)
{
    if (!isFiniteSample(state))
        state = 0.0f;
}

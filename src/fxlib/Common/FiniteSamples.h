#pragma once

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

// A state value that went non-finite is put back to rest (0); a finite one is
// kept. For reset() of effects whose design keeps their state.
inline void clearIfNonFinite(float& state)
{
    if (!isFiniteSample(state))
        state = 0.0f;
}

#pragma once

// One sample of a second-order section, for the loops that hold sections in
// locals or run two channels' sections in the lanes of one register. T is a
// float or a lane vector of floats. Each sum runs left to right in the order
// written, so every copy of a section gives the same bits as its block path.
// Always inlined, and the coefficients taken by reference so that each is
// read where the sum uses it: these run per sample inside kernels that keep
// their state in registers, some of them built for a wider instruction set.

// Direct form I: y = b0 x + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2],
// then the two histories shift.
template <typename T>
[[gnu::always_inline]] inline T directFormOneStep(T x, const T& b0, const T& b1, const T& b2, const T& a1, const T& a2,
                                                   T& x1, T& x2, T& y1, T& y2)
{
    const T y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// Transposed direct form II: y = b0 x + s1, then s1 = b1 x + s2 - a1 y and
// s2 = b2 x - a2 y.
template <typename T>
[[gnu::always_inline]] inline T transposedFormTwoStep(T x, const T& b0, const T& b1, const T& b2, const T& a1,
                                                       const T& a2, T& s1, T& s2)
{
    const T y = b0 * x + s1;
    s1 = b1 * x + s2 - a1 * y;
    s2 = b2 * x - a2 * y;
    return y;
}

// FiltBiquad::Sampler's step for a loop that knows its path at compile time:
// the scalar path's transposed form on z1 and z2, or the vector path's direct
// form on z1 to z4 (x[n-1], x[n-2], y[n-1], y[n-2]).
template <bool scalarPath, typename T>
[[gnu::always_inline]] inline T samplerStep(T x, const T& b0, const T& b1, const T& b2, const T& a1, const T& a2, T& z1,
                                            T& z2, T& z3, T& z4)
{
    if constexpr (scalarPath)
        return transposedFormTwoStep(x, b0, b1, b2, a1, a2, z1, z2);
    else
        return directFormOneStep(x, b0, b1, b2, a1, a2, z1, z2, z3, z4);
}

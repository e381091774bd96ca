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

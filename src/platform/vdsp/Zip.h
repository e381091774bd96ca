/*
 * Interleaves two float vectors across their full width, with shuffles fixed at compile time for
 * 4, 8 or 16 lanes. The results of low and high, stored one after the other, hold all of a and b
 * interleaved; passing such results on to the pair versions interleaves four vectors.
 */
#pragma once

#include "platform/VectorDispatch.h"

namespace vdsp {

// Lanes-wide zips: the first or second halves of a and b alternating, as
// single floats or as pairs of floats.
template <int Lanes>
struct Zip {
    using V = typename platform::FloatVector<Lanes>::type;
    [[gnu::always_inline]] static V low(V a, V b)
    {
        // Indices from Lanes up select from b: with 4 lanes, 0, 4, 1, 5 gives a0 b0 a1 b1. The
        // last branch needs 16 lanes, as its indices reach 23.
        if constexpr (Lanes == 4)
            return __builtin_shufflevector(a, b, 0, 4, 1, 5);
        else if constexpr (Lanes == 8)
            return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
        else
            return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
    [[gnu::always_inline]] static V high(V a, V b)
    {
        if constexpr (Lanes == 4)
            return __builtin_shufflevector(a, b, 2, 6, 3, 7);
        else if constexpr (Lanes == 8)
            return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
        else
            return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    [[gnu::always_inline]] static V lowPairs(V a, V b)
    {
        // With 4 lanes, low(a, b) and low(c, d) combine here to a0 b0 c0 d0; highPairs of the same
        // two gives a1 b1 c1 d1.
        if constexpr (Lanes == 4)
            return __builtin_shufflevector(a, b, 0, 1, 4, 5);
        else if constexpr (Lanes == 8)
            return __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11);
        else
            return __builtin_shufflevector(a, b, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
    }
    [[gnu::always_inline]] static V highPairs(V a, V b)
    {
        if constexpr (Lanes == 4)
            return __builtin_shufflevector(a, b, 2, 3, 6, 7);
        else if constexpr (Lanes == 8)
            return __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15);
        else
            return __builtin_shufflevector(a, b, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
    }
};

} // namespace vdsp

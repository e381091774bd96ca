#pragma once

#include "platform/VectorDispatch.h"

// Two channels' filters stepping in lanes 0 and 1 of the baseline's register
// (lanes 2 and 3 idle), each lane with its own filter's float operations in
// its own order, so each channel keeps its results bit for bit while the two
// recursions share every instruction. Two such pairs can share one register
// (the first in lanes 0 and 1, the second in lanes 2 and 3) where one runs a
// sample or two behind the other, and go back to their own registers after.
// Everything here is inlined into the set's kernel that uses it.
namespace lanepairs {

using Pair = platform::FloatsOf<platform::Isa::Baseline>;

[[gnu::always_inline]] inline Pair pairOf(float a, float b)
{
    return Pair{a, b, 0.0f, 0.0f};
}

// Lanes 0 and 1 of low, then lanes 0 and 1 of high.
[[gnu::always_inline]] inline Pair joined(Pair low, Pair high)
{
    return __builtin_shufflevector(low, high, 0, 1, 4, 5);
}
// Lanes 0 and 1, or 2 and 3, of v in lanes 0 and 1 (lanes 2 and 3 zero).
[[gnu::always_inline]] inline Pair lowHalf(Pair v)
{
    return __builtin_shufflevector(v, Pair{}, 0, 1, 4, 4);
}
[[gnu::always_inline]] inline Pair highHalf(Pair v)
{
    return __builtin_shufflevector(v, Pair{}, 2, 3, 4, 4);
}

// a[0..3] and b[0..3] as four pairs, a[q] and b[q] in lanes 0 and 1 of
// pairs[q] (lanes 2 and 3 hold the next pair or the same one again: a
// pair's filters have zero coefficients there).
[[gnu::always_inline]] inline void interleaved(const float* a, const float* b, Pair* pairs)
{
    Pair va, vb;
    __builtin_memcpy(&va, a, sizeof va);
    __builtin_memcpy(&vb, b, sizeof vb);
    const Pair low = __builtin_shufflevector(va, vb, 0, 4, 1, 5);
    const Pair high = __builtin_shufflevector(va, vb, 2, 6, 3, 7);
    pairs[0] = low;
    pairs[1] = __builtin_shufflevector(low, low, 2, 3, 2, 3);
    pairs[2] = high;
    pairs[3] = __builtin_shufflevector(high, high, 2, 3, 2, 3);
}

// Lanes Lane and Lane + 1 of four pairs back to a[0..3] and b[0..3].
template <int Lane = 0>
[[gnu::always_inline]] inline void deinterleaved(const Pair* pairs, float* a, float* b)
{
    const Pair low = __builtin_shufflevector(pairs[0], pairs[1], Lane, Lane + 1, Lane + 4, Lane + 5);
    const Pair high = __builtin_shufflevector(pairs[2], pairs[3], Lane, Lane + 1, Lane + 4, Lane + 5);
    const Pair va = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    const Pair vb = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    __builtin_memcpy(a, &va, sizeof va);
    __builtin_memcpy(b, &vb, sizeof vb);
}

// Four samples of four streams as four registers, rows[q] = {a[q], b[q],
// c[q], d[q]}, and back.
[[gnu::always_inline]] inline void transposed(const float* a, const float* b, const float* c, const float* d,
                                              Pair* rows)
{
    Pair va, vb, vc, vd;
    __builtin_memcpy(&va, a, sizeof va);
    __builtin_memcpy(&vb, b, sizeof vb);
    __builtin_memcpy(&vc, c, sizeof vc);
    __builtin_memcpy(&vd, d, sizeof vd);
    const Pair ab0 = __builtin_shufflevector(va, vb, 0, 4, 1, 5), ab1 = __builtin_shufflevector(va, vb, 2, 6, 3, 7);
    const Pair cd0 = __builtin_shufflevector(vc, vd, 0, 4, 1, 5), cd1 = __builtin_shufflevector(vc, vd, 2, 6, 3, 7);
    rows[0] = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    rows[1] = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    rows[2] = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    rows[3] = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

[[gnu::always_inline]] inline void transposedBack(const Pair* rows, float* a, float* b, float* c, float* d)
{
    const Pair low0 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const Pair low1 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const Pair high0 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const Pair high1 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    const Pair va = __builtin_shufflevector(low0, low1, 0, 1, 4, 5), vb = __builtin_shufflevector(low0, low1, 2, 3, 6, 7);
    const Pair vc = __builtin_shufflevector(high0, high1, 0, 1, 4, 5), vd = __builtin_shufflevector(high0, high1, 2, 3, 6, 7);
    __builtin_memcpy(a, &va, sizeof va);
    __builtin_memcpy(b, &vb, sizeof vb);
    __builtin_memcpy(c, &vc, sizeof vc);
    __builtin_memcpy(d, &vd, sizeof vd);
}

// Pairs p and q of one kind in one register: p with each member named
// joined to q's.
template <class P, class... Members>
[[gnu::always_inline]] inline P twoInOne(const P& p, const P& q, Members... members)
{
    P both = p;
    ((both.*members = joined(p.*members, q.*members)), ...);
    return both;
}

// The state members named of a twoInOne pair back into p and q.
template <class P, class... Members>
[[gnu::always_inline]] inline void apart(const P& both, P& p, P& q, Members... state)
{
    ((p.*state = lowHalf(both.*state), q.*state = highHalf(both.*state)), ...);
}

// Two biquads' per-sample path in the transposed form (b0..a2 and the state
// s1, s2 of F, as in FiltBiquad::tick), side by side.
template <class F>
struct TickPairOf {
    Pair b0, b1, b2, a1, a2, s1, s2;

    TickPairOf() = default;
    TickPairOf(const F& a, const F& b)
        : b0(pairOf(a.b0, b.b0)), b1(pairOf(a.b1, b.b1)), b2(pairOf(a.b2, b.b2)), a1(pairOf(a.a1, b.a1)),
          a2(pairOf(a.a2, b.a2)), s1(pairOf(a.s1, b.s1)), s2(pairOf(a.s2, b.s2))
    {
    }
    [[gnu::always_inline]] Pair step(Pair x)
    {
        const Pair y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void keep(F& a, F& b) const
    {
        a.s1 = s1[0];
        a.s2 = s2[0];
        b.s1 = s1[1];
        b.s2 = s2[1];
    }

    // Two of them in one register, and back.
    static TickPairOf twoInOne(const TickPairOf& p, const TickPairOf& q)
    {
        using T = TickPairOf;
        return lanepairs::twoInOne(p, q, &T::b0, &T::b1, &T::b2, &T::a1, &T::a2, &T::s1, &T::s2);
    }
    static void apart(const TickPairOf& both, TickPairOf& p, TickPairOf& q)
    {
        lanepairs::apart(both, p, q, &TickPairOf::s1, &TickPairOf::s2);
    }
};

} // namespace lanepairs

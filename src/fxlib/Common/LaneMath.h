#pragma once

#include "Common/FastMath.h"

// Sine, cosine, log2 and exp2 over the lanes of a vector register (a GCC
// vector type such as platform::FloatsOf<isa>), for kernels that design a
// filter for every sample of a block. Each lane takes plain IEEE steps in a
// fixed order, so every register width computes the same floats.
namespace lanes {

// The integer vector of the same shape, what a lane comparison gives.
template <class V>
using MaskOf = decltype(V{} < V{});

template <class V>
[[gnu::always_inline]] inline V select(MaskOf<V> choose, V a, V b)
{
    using M = MaskOf<V>;
    return reinterpret_cast<V>((reinterpret_cast<M>(a) & choose) | (reinterpret_cast<M>(b) & ~choose));
}

template <class V>
[[gnu::always_inline]] inline V splat(float x)
{
    return V{} + x;
}

// v held within [lo, hi]; a NaN lane gives lo.
template <class V>
[[gnu::always_inline]] inline V bounded(V v, float lo, float hi)
{
    v = select<V>(~(v >= lo), splat<V>(lo), v);
    return select<V>(v > hi, splat<V>(hi), v);
}

// sin(2 pi a) for |a| <= 0.25 turn: the Taylor series to the 11th power,
// whose truncation at a quarter turn stays under 6e-8; small angles keep
// their relative precision.
template <class V>
[[gnu::always_inline]] inline V sinQuarterTurn(V a)
{
    const V u = a * 6.28318531f;
    const V u2 = u * u;
    return u * (1.0f +
                u2 * (-0.166666667f +
                      u2 * (0.00833333333f + u2 * (-0.000198412698f + u2 * (2.75573192e-6f + u2 * -2.50521084e-8f)))));
}

// sin and cos of 2 pi x for x in [0, 0.5] turn (a design frequency over its
// rate). sin(2 pi x) = sin(2 pi (0.5 - x)) and cos(2 pi x) = sin(2 pi (0.25
// - x)) bring both into a quarter turn; 0.5 - x is exact, so the sine keeps
// its precision next to Nyquist as next to 0 Hz.
template <class V>
[[gnu::always_inline]] inline void sinCosHalfTurn(V x, V& s, V& c)
{
    const V mirrored = 0.5f - x;
    s = sinQuarterTurn(select<V>(x > 0.25f, mirrored, x));
    c = sinQuarterTurn(0.25f - x);
}

// cos(2 pi p) for any |p| below 2^22 turns.
template <class V>
[[gnu::always_inline]] inline V cosTurns(V p)
{
    // Adding and removing 1.5 * 2^23 rounds to the nearest whole turn.
    const V t = p - ((p + 12582912.0f) - 12582912.0f);
    const V magnitude = select<V>(t < 0.0f, -t, t);
    return sinQuarterTurn(0.25f - magnitude);
}

// cos x lane by lane, the arithmetic of fastmath::cos (for |x| up to 6000).
template <class V>
[[gnu::always_inline]] inline V cos(V x)
{
    using M = MaskOf<V>;
    const V k = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const V r = ((x - k * 1.5703125f) - k * 4.83751296997070312e-4f) - k * 7.54978995489188216e-8f;
    const V r2 = r * r;
    const V c = 1.0f + r2 * (-0.5f + r2 * (0.0416666667f + r2 * (-0.00138888889f + r2 * 0.0000248015873f)));
    const V s =
        r * (1.0f + r2 * (-0.166666667f + r2 * (0.00833333333f + r2 * (-0.000198412698f + r2 * 0.00000275573192f))));
    const M quadrant = __builtin_convertvector(k, M) & 3;
    const V v = select<V>((quadrant & 1) != 0, s, c);
    return select<V>((quadrant == 1) | (quadrant == 2), -v, v);
}

// log2 of positive normal lanes, the arithmetic of fastmath::log2 (zero
// gives about -127, as there).
template <class V>
[[gnu::always_inline]] inline V log2(V x)
{
    using M = MaskOf<V>;
    const M bits = reinterpret_cast<M>(x);
    V exponent = __builtin_convertvector(((bits >> 23) & 0xff) - 127, V);
    V m = reinterpret_cast<V>((bits & 0x007fffff) | 0x3f800000);
    const M fold = m > 1.41421356f;
    m = select<V>(fold, m * 0.5f, m);
    exponent = select<V>(fold, exponent + 1.0f, exponent);
    return exponent + fastmath::log2Series((m - 1.0f) / (m + 1.0f));
}

// 2^y, the arithmetic of fastmath::exp2: y held within [-126, 127] (NaN
// counts as -126), so every lane is a finite float.
template <class V>
[[gnu::always_inline]] inline V exp2(V y)
{
    using M = MaskOf<V>;
    y = bounded(y, -126.0f, 127.0f);
    const V whole = (y + 12582912.0f) - 12582912.0f;
    const V p = fastmath::exp2Series(y - whole);
    const M exponent = (__builtin_convertvector(whole, M) + 127) << 23;
    return p * reinterpret_cast<V>(exponent);
}

} // namespace lanes

#pragma once

#include <bit>
#include <cstdint>

// Branch-free log2 and exp2 (and their dB forms) for per-sample gain
// computers. Inline and free of library calls, so a loop over a block that
// uses them vectorises; every version of such a loop (baseline, AVX2,
// AVX-512) rounds alike, as each step is a plain IEEE operation.
namespace fastmath {

// a where choose holds, else b, as a bit mask: with FP exceptions honoured
// the compiler will not turn a float ?: into vector code, but it does this.
inline float select(bool choose, float a, float b)
{
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(choose);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// The smaller and the larger of two floats (a when they compare equal or
// either is NaN), without the branch std::min and std::max become.
inline float min(float a, float b)
{
    return select(b < a, b, a);
}
inline float max(float a, float b)
{
    return select(a < b, b, a);
}

// The series of log2, for a float or each lane of a vector (lanes::log2 and
// the antiderivative kernels share it), in one order of operations so that
// every form rounds alike: 2 atanh(t) / ln 2 for |t| below 0.172, the odd
// terms 2 / (k ln 2) t^k for k = 1, 3, 5, 7, 9.
template <class T>
[[gnu::always_inline]] inline T log2Series(T t)
{
    const T t2 = t * t;
    return t * (2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * (0.412198583f + t2 * 0.320598898f))));
}

// The series of 2^f for f in [-0.5, 0.5], for a float or each lane of a
// vector (exp2 and lanes::exp2 share it), in one order of operations: the
// terms (ln 2)^k / k! f^k for k = 0..7, nested.
template <class T>
[[gnu::always_inline]] inline T exp2Series(T f)
{
    return 1.0f +
           f * (0.693147181f +
                f * (0.240226507f +
                     f * (0.0555041087f +
                          f * (0.00961812911f + f * (0.00133335581f + f * (0.000154035304f + f * 0.0000152527338f))))));
}

// log2 of a positive normal float, within 1.2 ulp of the result or 1.2e-7,
// whichever is larger. The exponent plus 2 atanh(t) / ln 2 of the mantissa folded into
// [0.707, 1.414), where t = (m - 1) / (m + 1) stays below 0.172 and five odd
// terms leave a truncation under 1e-8. Powers of two come out exact. Zero
// and subnormals (which flush to zero where audio runs) give about -127,
// infinity 128; callers floor their input first.
inline float log2(float x)
{
    const auto bits = std::bit_cast<std::uint32_t>(x);
    float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
    float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    const bool fold = m > 1.41421356f;
    m = select(fold, m * 0.5f, m);
    exponent = select(fold, exponent + 1.0f, exponent);
    return exponent + log2Series((m - 1.0f) / (m + 1.0f));
}

// 2^y within 1.2 ulp for y in [-126, 127]; y is held in that range (a NaN
// counts as -126), so the result is always a finite float, 2^-126 or more.
// y splits into the nearest integer, which goes into the exponent bits, and
// a fraction f in [-0.5, 0.5] whose power comes from the degree-7 series of
// e^(f ln 2), truncated under 1e-8. Integers come out exact.
inline float exp2(float y)
{
    y = select(!(y >= -126.0f), -126.0f, select(y > 127.0f, 127.0f, y));
    // Adding and removing 1.5 * 2^23 rounds to the nearest integer.
    const float whole = (y + 12582912.0f) - 12582912.0f;
    const float p = exp2Series(y - whole);
    const auto scale = std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<int>(whole) + 127) << 23);
    return p * scale;
}

// sin(2 pi turns), within 1.5e-7 of the exact value for |turns| below 2^22
// (the phase of an oscillator counted in periods needs no 2 pi). The nearest
// whole turn comes off, the outer quarters fold onto the inner ones
// (sin(2 pi (1/2 - u)) = sin(2 pi u)), and the odd series of sin x to x^13
// covers |x| <= pi / 2 with a truncation under 1e-9. Zero and half turns come
// out exactly 0. A cosine is sinTurns(turns + 0.25f). Beyond 2^22 turns the
// result stays within [-1, 1]. Meant for a loop over a chunk that the
// compiler vectorises: one value at a time, the C library's sinf is quicker.
inline float sinTurns(float turns)
{
    // Adding and removing 1.5 * 2^23 rounds to the nearest integer.
    float u = turns - ((turns + 12582912.0f) - 12582912.0f);
    u = select(u > 0.25f, 0.5f - u, select(u < -0.25f, -0.5f - u, u));
    u = select(u > 0.25f, 0.25f, select(u < -0.25f, -0.25f, u));
    const float x = u * 6.28318531f;
    const float x2 = x * x;
    // (-1)^k / (2k + 1)! for k = 1..6; x is added last, so that the rounding
    // of the smaller terms counts least.
    const float tail =
        -0.166666667f +
        x2 * (0.00833333333f +
              x2 * (-0.000198412698f + x2 * (2.75573192e-6f + x2 * (-2.50521084e-8f + x2 * 1.60590438e-10f))));
    return x + (x * x2) * tail;
}

inline constexpr float kDbPerOctave = 6.02059991f;  // 20 log10(2)
inline constexpr float kOctavesPerDb = 0.166096405f; // log2(10) / 20

// 20 log10(gain), for a positive normal gain.
inline float gainToDb(float gain)
{
    return kDbPerOctave * log2(gain);
}

// 10^(dB / 20), for dB in about [-758, 764]; beyond, the bounds of exp2.
inline float dbToGain(float db)
{
    return exp2(db * kOctavesPerDb);
}

// cos x within 2e-7 for |x| up to 6000 (an oscillator's angle within a few
// periods); the same float on every machine, where the C library's cosf has
// a separate version for machines with fused multiply-adds. x reduces to r
// in [-pi/4, pi/4] by the nearest multiple k of pi/2, taken off in three
// parts short enough that each product with k is exact; then cos r or sin r
// by their Taylor series (truncated under 3e-8), signed by the quadrant.
inline float cos(float x)
{
    const float k = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const float r = ((x - k * 1.5703125f) - k * 4.83751296997070312e-4f) - k * 7.54978995489188216e-8f;
    const float r2 = r * r;
    const float c =
        1.0f + r2 * (-0.5f + r2 * (0.0416666667f + r2 * (-0.00138888889f + r2 * 0.0000248015873f)));
    const float s =
        r * (1.0f + r2 * (-0.166666667f + r2 * (0.00833333333f + r2 * (-0.000198412698f + r2 * 0.00000275573192f))));
    const int quadrant = static_cast<int>(k) & 3;
    const float v = select((quadrant & 1) != 0, s, c);
    return select(quadrant == 1 || quadrant == 2, -v, v);
}

} // namespace fastmath

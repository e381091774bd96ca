#include "platform/vdsp/VectorOps.h"

#include "platform/VectorDispatch.h"
#include "platform/vdsp/Zip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vdsp {

namespace {

// Unit strides get a plain loop the compiler can vectorise.
template <typename Op>
void unary(const float* a, Stride sa, float* c, Stride sc, Length n, Op op)
{
    if (sa == 1 && sc == 1) {
        for (Length i = 0; i < n; ++i)
            c[i] = op(a[i]);
        return;
    }
    for (Length i = 0; i < n; ++i)
        c[static_cast<Stride>(i) * sc] = op(a[static_cast<Stride>(i) * sa]);
}

template <typename Op>
void binary(const float* a, Stride sa, const float* b, Stride sb, float* c, Stride sc, Length n, Op op)
{
    if (sa == 1 && sb == 1 && sc == 1) {
        for (Length i = 0; i < n; ++i)
            c[i] = op(a[i], b[i]);
        return;
    }
    for (Length i = 0; i < n; ++i) {
        const Stride s = static_cast<Stride>(i);
        c[s * sc] = op(a[s * sa], b[s * sb]);
    }
}

} // namespace

void vmul(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x * y; });
}

void vadd(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x + y; });
}

void vsub(const float* b, Stride strideB, const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x - y; });
}

void vdiv(const float* b, Stride strideB, const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x / y; });
}

void vsmul(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [b](float x) { return x * b; });
}

void vsdiv(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [b](float x) { return x / b; });
}

void vsadd(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [b](float x) { return x + b; });
}

void vsmsa(const float* a, Stride strideA, float b, float c, float* d, Stride strideD, Length n)
{
    unary(a, strideA, d, strideD, n, [b, c](float x) { return x * b + c; });
}

void vsma(const float* a, Stride strideA, float b, const float* c, Stride strideC, float* d, Stride strideD, Length n)
{
    binary(a, strideA, c, strideC, d, strideD, n, [b](float x, float y) { return x * b + y; });
}

void vsq(const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [](float x) { return x * x; });
}

void vabs(const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [](float x) { return std::fabs(x); });
}

void vclip(const float* a, Stride strideA, float low, float high, float* d, Stride strideD, Length n)
{
    unary(a, strideA, d, strideD, n, [low, high](float x) { return x < low ? low : (x > high ? high : x); });
}

void vlim(const float* a, Stride strideA, float b, float c, float* d, Stride strideD, Length n)
{
    unary(a, strideA, d, strideD, n, [b, c](float x) { return x >= b ? c : -c; });
}

void vdist(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return std::sqrt(x * x + y * y); });
}

float maxmgv(const float* a, Stride strideA, Length n)
{
    float m = 0.0f;
    for (Length i = 0; i < n; ++i)
        m = std::max(m, std::fabs(a[static_cast<Stride>(i) * strideA]));
    return m;
}

void sscal(Length n, float alpha, float* x, Stride strideX)
{
    unary(x, strideX, x, strideX, n, [alpha](float v) { return v * alpha; });
}

namespace {

// The two FIR kernels below are compiled once per instruction set and picked
// at run time (platform/VectorDispatch.h). Every output sums its products in
// the same order whatever the width, so all machines compute the same floats.

using Float4 = platform::FloatVector<4>::type;
using Float8 = platform::FloatVector<8>::type;
using Float16 = platform::FloatVector<16>::type;

// c[i..] for blocks of Lanes * Vectors outputs, each output's products
// summed in tap order while the taps stream past; returns the first output
// not done.
template <int Lanes, int Vectors>
[[gnu::always_inline]] inline Length convBlocks(const float* a, const float* f, Stride strideF, float* c,
                                                Stride strideC, Length i, Length n, Length p)
{
    using V = typename platform::FloatVector<Lanes>::type;
    static_assert(sizeof(V) == Lanes * sizeof(float));
    constexpr Length block = Lanes * Vectors;
    for (; i + block <= n; i += block) {
        V acc[Vectors] = {};
        for (Length k = 0; k < p; ++k) {
            const float w = f[static_cast<Stride>(k) * strideF];
            const float* x = a + i + k;
            for (int v = 0; v < Vectors; ++v) {
                V xv;
                std::memcpy(&xv, x + v * Lanes, sizeof xv);
                acc[v] += xv * w;
            }
        }
        if (strideC == 1) {
            std::memcpy(c + i, acc, sizeof acc);
        } else {
            float sums[Lanes];
            for (int v = 0; v < Vectors; ++v) {
                std::memcpy(sums, &acc[v], sizeof sums);
                for (int j = 0; j < Lanes; ++j)
                    c[static_cast<Stride>(i + static_cast<Length>(v * Lanes + j)) * strideC] = sums[j];
            }
        }
    }
    return i;
}

// Blocks of Vectors registers, then of half as many, down to one: a short
// block still keeps several independent sums in flight, not one sum waiting
// on the last. Every output sums in tap order whatever block it falls in.
template <int Lanes, int Vectors>
[[gnu::always_inline]] inline Length convCascade(const float* a, const float* f, Stride strideF, float* c,
                                                 Stride strideC, Length n, Length p)
{
    Length i = convBlocks<Lanes, Vectors>(a, f, strideF, c, strideC, 0, n, p);
    if constexpr (Vectors >= 8)
        i = convBlocks<Lanes, 4>(a, f, strideF, c, strideC, i, n, p);
    if constexpr (Vectors >= 4)
        i = convBlocks<Lanes, 2>(a, f, strideF, c, strideC, i, n, p);
    if constexpr (Vectors >= 2)
        i = convBlocks<Lanes, 1>(a, f, strideF, c, strideC, i, n, p);
    return i;
}

// Lanes outputs of Group phases (sums[g] holds phase g's) to c[j * phases + g]:
// interleaved in registers, then stored whole where the phases are all of
// them, else as runs of Group floats.
template <int Lanes, int Group>
[[gnu::always_inline]] inline void storePhases(const typename platform::FloatVector<Lanes>::type* sums, float* c,
                                               Length phases)
{
    using Z = Zip<Lanes>;
    using V = typename Z::V;
    V out[Group];
    if constexpr (Group == 4) {
        const V t0 = Z::low(sums[0], sums[1]), t1 = Z::high(sums[0], sums[1]);
        const V t2 = Z::low(sums[2], sums[3]), t3 = Z::high(sums[2], sums[3]);
        out[0] = Z::lowPairs(t0, t2);
        out[1] = Z::highPairs(t0, t2);
        out[2] = Z::lowPairs(t1, t3);
        out[3] = Z::highPairs(t1, t3);
    } else if constexpr (Group == 2) {
        out[0] = Z::low(sums[0], sums[1]);
        out[1] = Z::high(sums[0], sums[1]);
    } else {
        out[0] = sums[0];
    }
    if (phases == static_cast<Length>(Group)) {
        std::memcpy(c, out, sizeof out);
        return;
    }
    const float* runs = reinterpret_cast<const float*>(out);
    for (int j = 0; j < Lanes; ++j)
        std::memcpy(c + static_cast<Length>(j) * phases, runs + j * Group, sizeof(float) * Group);
}

// Outputs i .. i + Lanes * Vectors - 1 of phases r0 .. r0 + Group - 1 of
// convPhases for each whole block, the Group phases sharing the input loads;
// returns the first output not done.
template <int Lanes, int Vectors, int Group>
[[gnu::always_inline]] inline Length phaseBlocks(const float* a, const float* f, Length p, Length phases, Length r0,
                                                 float* c, Length i, Length n)
{
    using V = typename platform::FloatVector<Lanes>::type;
    constexpr Length block = Lanes * Vectors;
    for (; i + block <= n; i += block) {
        V acc[Group][Vectors] = {};
        for (Length k = 0; k < p; ++k) {
            const float* x = a + i + k;
            V xv[Vectors];
            for (int v = 0; v < Vectors; ++v)
                std::memcpy(&xv[v], x + v * Lanes, sizeof xv[v]);
            for (int g = 0; g < Group; ++g) {
                const float w = f[(r0 + static_cast<Length>(g)) * p + p - 1 - k];
                for (int v = 0; v < Vectors; ++v)
                    acc[g][v] += xv[v] * w;
            }
        }
        for (int v = 0; v < Vectors; ++v) {
            V sums[Group];
            for (int g = 0; g < Group; ++g)
                sums[g] = acc[g][v];
            storePhases<Lanes, Group>(sums, c + (i + static_cast<Length>(v * Lanes)) * phases + r0, phases);
        }
    }
    return i;
}

// Two registers of outputs, then one, for Group phases from r0; then a half
// register where the set's lanes are 16; the rest output by output.
template <int Lanes, int Group>
[[gnu::always_inline]] inline void phaseGroup(const float* a, const float* f, Length p, Length phases, Length r0,
                                              float* c, Length n)
{
    Length i = phaseBlocks<Lanes, 2, Group>(a, f, p, phases, r0, c, 0, n);
    i = phaseBlocks<Lanes, 1, Group>(a, f, p, phases, r0, c, i, n);
    if constexpr (Lanes == 16)
        i = phaseBlocks<8, 1, Group>(a, f, p, phases, r0, c, i, n);
    for (; i < n; ++i)
        for (Length r = r0; r < r0 + static_cast<Length>(Group); ++r) {
            float sum = 0.0f;
            for (Length k = 0; k < p; ++k)
                sum += a[i + k] * f[r * p + p - 1 - k];
            c[i * phases + r] = sum;
        }
}

// Four phases at a time, then two, then one.
template <int Lanes>
[[gnu::always_inline]] inline void phasesKernel(const float* a, const float* f, Length p, Length phases, float* c,
                                                Length n)
{
    Length r0 = 0;
    for (; r0 + 4 <= phases; r0 += 4)
        phaseGroup<Lanes, 4>(a, f, p, phases, r0, c, n);
    for (; r0 + 2 <= phases; r0 += 2)
        phaseGroup<Lanes, 2>(a, f, p, phases, r0, c, n);
    for (; r0 < phases; ++r0)
        phaseGroup<Lanes, 1>(a, f, p, phases, r0, c, n);
}

// The decimating kernel: Outputs outputs at a time, each in eight lane-wise
// partial sums over taps k, k + 8, k + 16, ... folded as
// ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)) and then continued in
// order over the taps past the last multiple of eight.
template <int Outputs>
[[gnu::always_inline]] inline void desampKernel(const float* a, Length factor, const float* f, float* c, Length n,
                                                Length p)
{
    using V8 = Float8;
    Length i = 0;
    for (; i + Outputs <= n; i += Outputs) {
        const float* x[Outputs];
        for (int o = 0; o < Outputs; ++o)
            x[o] = a + (i + static_cast<Length>(o)) * factor;
        V8 s[Outputs] = {};
        Length k = 0;
        for (; k + 8 <= p; k += 8) {
            V8 fk;
            std::memcpy(&fk, f + k, sizeof fk);
            for (int o = 0; o < Outputs; ++o) {
                V8 xk;
                std::memcpy(&xk, x[o] + k, sizeof xk);
                s[o] += fk * xk;
            }
        }
        if constexpr (Outputs == 4) {
            // The four folds at once in registers, the same pairs summed,
            // and the remaining taps on all four outputs.
            using V4 = platform::FloatVector<4>::type;
            const V8 t01 = __builtin_shufflevector(s[0], s[1], 0, 1, 2, 3, 8, 9, 10, 11)
                           + __builtin_shufflevector(s[0], s[1], 4, 5, 6, 7, 12, 13, 14, 15);
            const V8 t23 = __builtin_shufflevector(s[2], s[3], 0, 1, 2, 3, 8, 9, 10, 11)
                           + __builtin_shufflevector(s[2], s[3], 4, 5, 6, 7, 12, 13, 14, 15);
            const V8 pairs = __builtin_shufflevector(t01, t23, 0, 2, 4, 6, 8, 10, 12, 14)
                             + __builtin_shufflevector(t01, t23, 1, 3, 5, 7, 9, 11, 13, 15);
            V4 sums = __builtin_shufflevector(pairs, pairs, 0, 2, 4, 6)
                      + __builtin_shufflevector(pairs, pairs, 1, 3, 5, 7);
            for (; k < p; ++k) {
                const V4 fk = {f[k], f[k], f[k], f[k]};
                const V4 xk = {x[0][k], x[1][k], x[2][k], x[3][k]};
                sums += fk * xk;
            }
            std::memcpy(c + i, &sums, sizeof sums);
            continue;
        }
        float sums[Outputs];
        for (int o = 0; o < Outputs; ++o) {
            float l[8];
            std::memcpy(l, &s[o], sizeof l);
            sums[o] = ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
        }
        for (; k < p; ++k)
            for (int o = 0; o < Outputs; ++o)
                sums[o] += f[k] * x[o][k];
        std::copy_n(sums, Outputs, c + i);
    }
    // The last outputs, fewer than a block, in the same eight partial sums
    // one by one, so that an output is the same float wherever the block
    // ends (a stream cut into blocks of any length gives the same samples).
    for (; i < n; ++i) {
        const float* x = a + i * factor;
        float l[8] = {};
        Length k = 0;
        for (; k + 8 <= p; k += 8)
            for (int j = 0; j < 8; ++j)
                l[j] += f[k + static_cast<Length>(j)] * x[k + static_cast<Length>(j)];
        float sum = ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
        for (; k < p; ++k)
            sum += f[k] * x[k];
        c[i] = sum;
    }
}

// desampKernel in 4-float registers (the baseline's width): each output's
// eight partial sums in two registers, lanes 0 to 3 and 4 to 7, each lane
// summing the same products in the same order, then folded and continued
// as desampKernel does, so the results are its own bit for bit. Eight-float
// generic vectors would go through the stack there. Returns the first
// output not done.
template <int Outputs>
[[gnu::always_inline]] inline Length desampHalves(const float* a, Length factor, const float* f, float* c, Length i,
                                                  Length n, Length p)
{
    using V4 = platform::FloatVector<4>::type;
    for (; i + Outputs <= n; i += Outputs) {
        const float* x[Outputs];
        for (int o = 0; o < Outputs; ++o)
            x[o] = a + (i + static_cast<Length>(o)) * factor;
        V4 low[Outputs] = {}, high[Outputs] = {};
        Length k = 0;
        for (; k + 8 <= p; k += 8) {
            V4 fLow, fHigh;
            std::memcpy(&fLow, f + k, sizeof fLow);
            std::memcpy(&fHigh, f + k + 4, sizeof fHigh);
            for (int o = 0; o < Outputs; ++o) {
                V4 xLow, xHigh;
                std::memcpy(&xLow, x[o] + k, sizeof xLow);
                std::memcpy(&xHigh, x[o] + k + 4, sizeof xHigh);
                low[o] += fLow * xLow;
                high[o] += fHigh * xHigh;
            }
        }
        // The folds in registers, four outputs to a register (lane o the
        // output o of its four): l + l4 for each output, then the adjacent
        // pairs of two outputs side by side, then their two halves. The
        // taps past the last multiple of eight go on in the same lanes.
        V4 sums[(Outputs + 3) / 4];
        for (int g = 0; g < (Outputs + 3) / 4; ++g) {
            const int first = 4 * g;
            const int count = std::min(4, Outputs - first);
            V4 pairs[2] = {};
            for (int h = 0; h < 2 && 2 * h < count; ++h) {
                const int o = first + 2 * h;
                const V4 s0 = low[o] + high[o];
                const V4 s1 = 2 * h + 1 < count ? low[o + 1] + high[o + 1] : s0;
                pairs[h] = __builtin_shufflevector(s0, s1, 0, 2, 4, 6) + __builtin_shufflevector(s0, s1, 1, 3, 5, 7);
            }
            sums[g] = __builtin_shufflevector(pairs[0], pairs[1], 0, 2, 4, 6)
                      + __builtin_shufflevector(pairs[0], pairs[1], 1, 3, 5, 7);
        }
        // The taps past the last multiple of eight four at a time: one load
        // of four taps' samples per output, turned so that each register
        // holds one tap's samples of the four outputs (the last turn reads
        // the last four taps and takes those not yet summed), instead of a
        // gather of single floats per tap.
        const auto turn = [&](Length start, Length first) __attribute__((always_inline)) {
            V4 fk4;
            std::memcpy(&fk4, f + start, sizeof fk4);
            for (int g = 0; g < (Outputs + 3) / 4; ++g) {
                V4 rows[4] = {};
                for (int j = 0; j < 4 && 4 * g + j < Outputs; ++j)
                    std::memcpy(&rows[j], x[4 * g + j] + start, sizeof rows[j]);
                const V4 t0 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
                const V4 t1 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
                const V4 t2 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
                const V4 t3 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
                const V4 columns[4] = {__builtin_shufflevector(t0, t1, 0, 1, 4, 5),
                                       __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
                                       __builtin_shufflevector(t2, t3, 0, 1, 4, 5),
                                       __builtin_shufflevector(t2, t3, 2, 3, 6, 7)};
#pragma GCC unroll 4
                for (Length q = first; q < 4; ++q) {
                    const float w = fk4[q];
                    const V4 fk = {w, w, w, w};
                    sums[g] += fk * columns[q];
                }
            }
        };
        for (; k + 4 <= p; k += 4)
            turn(k, 0);
        // The last taps from the last four's load, those not yet summed.
        if (k < p && p >= 4) {
            turn(p - 4, k - (p - 4));
            k = p;
        }
        for (; k < p; ++k) {
            const V4 fk = {f[k], f[k], f[k], f[k]};
            for (int g = 0; g < (Outputs + 3) / 4; ++g) {
                V4 xk = {};
                for (int j = 0; j < 4 && 4 * g + j < Outputs; ++j)
                    xk[j] = x[4 * g + j][k];
                sums[g] += fk * xk;
            }
        }
        for (int g = 0; g < (Outputs + 3) / 4; ++g)
            std::memcpy(c + i + 4 * g, &sums[g], sizeof(float) * static_cast<size_t>(std::min(4, Outputs - 4 * g)));
    }
    return i;
}

// desampWide's gather of x[factor o] for o < 8, reading nothing past
// x[7 factor]: slices of whole loads, each ending where the last sample is.
template <Length factor>
[[gnu::always_inline]] inline Float8 strided8(const float* x)
{
    if constexpr (factor == 2) {
        Float8 low, high;
        std::memcpy(&low, x, sizeof low);
        std::memcpy(&high, x + 7, sizeof high);
        return __builtin_shufflevector(low, high, 0, 2, 4, 6, 9, 11, 13, 15);
    } else if constexpr (factor == 4) {
        Float16 low, high;
        std::memcpy(&low, x, sizeof low);
        std::memcpy(&high, x + 13, sizeof high);
        return __builtin_shufflevector(low, high, 0, 4, 8, 12, 19, 23, 27, 31);
    } else {
        Float16 v0, v1, v2, v3;
        std::memcpy(&v0, x, sizeof v0);
        std::memcpy(&v1, x + 16, sizeof v1);
        std::memcpy(&v2, x + 32, sizeof v2);
        std::memcpy(&v3, x + 41, sizeof v3);
        const Float8 first = __builtin_shufflevector(v0, v1, 0, 8, 16, 24, 0, 8, 16, 24);
        const Float8 last = __builtin_shufflevector(v2, v3, 0, 8, 23, 31, 0, 8, 23, 31);
        return __builtin_shufflevector(first, last, 0, 1, 2, 3, 8, 9, 10, 11);
    }
}

// The decimating kernel in 16-float registers for factors 2, 4 and 8:
// the 8-lane partial sums of two outputs share one register, output o and
// output o + 8 / factor, which reads 8 samples further on, so that one
// 16-float load covers both. Each output's lanes fold and continue exactly
// as in desampKernel, and the outputs past the last block of eight are left
// to it, so the results are desampKernel's bit for bit. The folds and the
// taps past the last multiple of eight run on all eight outputs at once in
// registers.
template <Length factor>
[[gnu::always_inline]] inline void desampWide(const float* a, const float* f, float* c, Length n, Length p)
{
    constexpr Length d = 8 / factor;
    static_assert(8 % factor == 0 && d <= 4, "two outputs per register within a block of eight");
    constexpr Length first[4] = {0 / d * 2 * d + 0 % d, 1 / d * 2 * d + 1 % d, 2 / d * 2 * d + 2 % d,
                                 3 / d * 2 * d + 3 % d};
    Length i = 0;
    for (; i + 8 <= n; i += 8) {
        const float* x = a + i * factor;
        Float16 s[4] = {};
        Length k = 0;
        for (; k + 8 <= p; k += 8) {
            Float8 half;
            std::memcpy(&half, f + k, sizeof half);
            const Float16 fk = __builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
            for (int q = 0; q < 4; ++q) {
                Float16 xk;
                std::memcpy(&xk, x + first[q] * factor + k, sizeof xk);
                s[q] += fk * xk;
            }
        }
        // Each output's ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)):
        // first the four sums l + l4, an output to each quarter of a
        // register, then the adjacent pairs, then the two halves.
        const Float16 t01 = __builtin_shufflevector(s[0], s[1], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25,
                                                    26, 27)
                            + __builtin_shufflevector(s[0], s[1], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28,
                                                      29, 30, 31);
        const Float16 t23 = __builtin_shufflevector(s[2], s[3], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25,
                                                    26, 27)
                            + __builtin_shufflevector(s[2], s[3], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28,
                                                      29, 30, 31);
        const Float16 pairs = __builtin_shufflevector(t01, t23, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26,
                                                      28, 30)
                              + __builtin_shufflevector(t01, t23, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27,
                                                        29, 31);
        const Float8 folded = __builtin_shufflevector(pairs, pairs, 0, 2, 4, 6, 8, 10, 12, 14)
                              + __builtin_shufflevector(pairs, pairs, 1, 3, 5, 7, 9, 11, 13, 15);
        // Lane g holds output first[g / 2 ...] in the order first[0],
        // first[1], first[0] + d, first[1] + d, then the same for 2 and 3.
        Float8 sums;
        if constexpr (factor == 2)
            sums = __builtin_shufflevector(folded, folded, 0, 1, 4, 5, 2, 3, 6, 7);
        else if constexpr (factor == 4)
            sums = folded;
        else
            sums = __builtin_shufflevector(folded, folded, 0, 2, 1, 3, 4, 6, 5, 7);
        for (; k < p; ++k) {
            const Float8 fk = {f[k], f[k], f[k], f[k], f[k], f[k], f[k], f[k]};
            sums += fk * strided8<factor>(x + k);
        }
        std::memcpy(c + i, &sums, sizeof sums);
    }
    desampKernel<4>(a + i * factor, factor, f, c + i, n - i, p);
}

// desampKernel in 8-float registers eight outputs at a time: one register
// of partial sums per output, so that eight independent sums are in flight
// where four would wait on the adder. The folds run on all eight outputs at
// once and pair the same lanes as desampKernel, the taps past the last
// multiple of eight continue in order, and the outputs past the last block
// of eight are left to desampKernel: its results bit for bit.
[[gnu::always_inline]] inline void desampEight(const float* a, Length factor, const float* f, float* c, Length n,
                                               Length p)
{
    Length i = 0;
    for (; i + 8 <= n; i += 8) {
        const float* x = a + i * factor;
        Float8 s[8] = {};
        Length k = 0;
        for (; k + 8 <= p; k += 8) {
            Float8 fk;
            std::memcpy(&fk, f + k, sizeof fk);
            for (Length o = 0; o < 8; ++o) {
                Float8 xk;
                std::memcpy(&xk, x + o * factor + k, sizeof xk);
                s[o] += fk * xk;
            }
        }
        // l + l4 for each output (a half register each), then the adjacent
        // pairs, then the two halves' sums: lane o is output o.
        Float8 t[4];
        for (int q = 0; q < 4; ++q)
            t[q] = __builtin_shufflevector(s[2 * q], s[2 * q + 1], 0, 1, 2, 3, 8, 9, 10, 11)
                   + __builtin_shufflevector(s[2 * q], s[2 * q + 1], 4, 5, 6, 7, 12, 13, 14, 15);
        const Float8 low = __builtin_shufflevector(t[0], t[1], 0, 2, 4, 6, 8, 10, 12, 14)
                           + __builtin_shufflevector(t[0], t[1], 1, 3, 5, 7, 9, 11, 13, 15);
        const Float8 high = __builtin_shufflevector(t[2], t[3], 0, 2, 4, 6, 8, 10, 12, 14)
                            + __builtin_shufflevector(t[2], t[3], 1, 3, 5, 7, 9, 11, 13, 15);
        Float8 sums = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14)
                      + __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
        for (; k < p; ++k) {
            const Float8 fk = {f[k], f[k], f[k], f[k], f[k], f[k], f[k], f[k]};
            const float* xk = x + k;
            const Float8 xs = {xk[0],          xk[factor],     xk[2 * factor], xk[3 * factor],
                               xk[4 * factor], xk[5 * factor], xk[6 * factor], xk[7 * factor]};
            sums += fk * xs;
        }
        std::memcpy(c + i, &sums, sizeof sums);
    }
    desampKernel<4>(a + i * factor, factor, f, c + i, n - i, p);
}

using ConvFn = Length(const float*, const float*, Stride, float*, Stride, Length, Length);
using ConvTabledFn = Length(const float*, const float*, Stride, const float*, float*, Length, Length);
using DesampFn = void(const float*, Length, const float*, float*, Length, Length);

// convBlocks in 4-float registers with every tap read from a table of taps
// already in all four lanes. SSE2 has no broadcast from memory, so a tap
// read as a float costs a load and a shuffle; that and the loop's own
// instructions beside the eight multiply-adds made the baseline's FIR wait
// on instruction issue rather than on its multipliers. Twelve registers of
// outputs and two taps a turn spread that cost thinner. Each output still
// sums its products in tap order from 0, as convBlocks does.
template <int Vectors>
[[gnu::always_inline]] inline Length convSpread(const float* a, const float* taps, float* c, Stride strideC,
                                                Length i, Length n, Length p)
{
    constexpr Length block = 4 * Vectors;
    for (; i + block <= n; i += block) {
        Float4 acc[Vectors] = {};
#pragma GCC unroll 2
        for (Length k = 0; k < p; ++k) {
            Float4 w;
            std::memcpy(&w, taps + 4 * k, sizeof w);
            const float* x = a + i + k;
            for (int v = 0; v < Vectors; ++v) {
                Float4 xv;
                std::memcpy(&xv, x + v * 4, sizeof xv);
                acc[v] += xv * w;
            }
        }
        if (strideC == 1) {
            std::memcpy(c + i, acc, sizeof acc);
        } else {
            float sums[4];
            for (int v = 0; v < Vectors; ++v) {
                std::memcpy(sums, &acc[v], sizeof sums);
                for (int j = 0; j < 4; ++j)
                    c[static_cast<Stride>(i + static_cast<Length>(v * 4 + j)) * strideC] = sums[j];
            }
        }
    }
    return i;
}

// Blocks of twelve registers, then eight, four, two and one; where twelves
// would leave four registers' worth (a 64-sample piece), the last twelve
// and the four go as two eights, since four sums alone wait on the adder.
[[gnu::always_inline]] inline Length convSpreadAll(const float* a, const float* taps, float* c, Stride strideC,
                                                   Length n, Length p)
{
    Length twelves = n / 48;
    if (twelves > 0 && n % 48 >= 16 && n % 48 < 32)
        --twelves;
    Length i = convSpread<12>(a, taps, c, strideC, 0, twelves * 48, p);
    i = convSpread<8>(a, taps, c, strideC, i, n, p);
    i = convSpread<4>(a, taps, c, strideC, i, n, p);
    i = convSpread<2>(a, taps, c, strideC, i, n, p);
    return convSpread<1>(a, taps, c, strideC, i, n, p);
}

// Taps the baseline's table holds (16 KiB on the stack); longer filters
// read their taps as floats, and so do calls with too few outputs to repay
// writing the table.
constexpr Length kTableTaps = 1024;
constexpr Length kTableOutputs = 96;

Length convBaseline(const float* a, const float* f, Stride strideF, float* c, Stride strideC, Length n, Length p)
{
    if (p > kTableTaps || n < kTableOutputs)
        return convCascade<4, 8>(a, f, strideF, c, strideC, n, p);
    float taps[4 * kTableTaps];
    convTapTable(f, strideF, p, taps);
    return convSpreadAll(a, taps, c, strideC, n, p);
}

// A filter run in pieces too short to repay writing the table keeps one of
// its own, written when its taps were chosen.
Length convTabledBaseline(const float* a, const float*, Stride, const float* table, float* c, Length n, Length p)
{
    return convSpreadAll(a, table, c, 1, n, p);
}

// Six outputs at a time (twelve registers of partial sums, as many as the
// baseline's sixteen hold beside the taps), so that the loop's own
// instructions weigh less beside the multiply-adds; then four.
void desampBaseline(const float* a, Length factor, const float* f, float* c, Length n, Length p)
{
    Length i = desampHalves<6>(a, factor, f, c, 0, n, p);
    i = desampHalves<4>(a, factor, f, c, i, n, p);
    // The last outputs of a block (two of 128) in registers as well, not
    // in the scalar partial sums.
    i = desampHalves<2>(a, factor, f, c, i, n, p);
    i = desampHalves<1>(a, factor, f, c, i, n, p);
    desampKernel<4>(a + i * factor, factor, f, c + i, n - i, p);
}

// Aligned to a cache line so that where the linker puts it cannot move its
// tap loop across one more 64-byte fetch window: the same code ran a direct
// FIR 6 to 9% slower from one place than from another.
[[gnu::target("avx2"), gnu::aligned(64)]] Length convAvx2(const float* a, const float* f, Stride strideF, float* c,
                                                          Stride strideC, Length n, Length p)
{
    return convCascade<8, 8>(a, f, strideF, c, strideC, n, p);
}

[[gnu::target("avx512f")]] Length convAvx512(const float* a, const float* f, Stride strideF, float* c,
                                             Stride strideC, Length n, Length p)
{
    const Length i = convCascade<16, 4>(a, f, strideF, c, strideC, n, p);
    return convBlocks<8, 1>(a, f, strideF, c, strideC, i, n, p);
}

// The wider sets broadcast a tap from memory in one load: they need no table.
[[gnu::target("avx2")]] Length convTabledAvx2(const float* a, const float* f, Stride strideF, const float*, float* c,
                                              Length n, Length p)
{
    return convAvx2(a, f, strideF, c, 1, n, p);
}

[[gnu::target("avx512f")]] Length convTabledAvx512(const float* a, const float* f, Stride strideF, const float*,
                                                   float* c, Length n, Length p)
{
    return convAvx512(a, f, strideF, c, 1, n, p);
}

using PhasesFn = void(const float*, const float*, Length, Length, float*, Length);

// phaseBlocks in 4-float registers with the taps of the Group phases read
// from a table that holds each in all four lanes, tap by tap, the phases
// side by side: as in convSpread, SSE2 would otherwise load and shuffle
// every tap of every phase. Each output sums in tap order from 0.
template <int Vectors, int Group>
[[gnu::always_inline]] inline Length phaseSpread(const float* a, const float* taps, Length p, Length phases,
                                                 Length r0, float* c, Length i, Length n)
{
    constexpr Length block = 4 * Vectors;
    for (; i + block <= n; i += block) {
        Float4 acc[Group][Vectors] = {};
#pragma GCC unroll 2
        for (Length k = 0; k < p; ++k) {
            const float* x = a + i + k;
            Float4 xv[Vectors];
            for (int v = 0; v < Vectors; ++v)
                std::memcpy(&xv[v], x + v * 4, sizeof xv[v]);
            for (int g = 0; g < Group; ++g) {
                Float4 w;
                std::memcpy(&w, taps + 4 * (k * static_cast<Length>(Group) + static_cast<Length>(g)), sizeof w);
                for (int v = 0; v < Vectors; ++v)
                    acc[g][v] += xv[v] * w;
            }
        }
        for (int v = 0; v < Vectors; ++v) {
            Float4 sums[Group];
            for (int g = 0; g < Group; ++g)
                sums[g] = acc[g][v];
            storePhases<4, Group>(sums, c + (i + static_cast<Length>(v * 4)) * phases + r0, phases);
        }
    }
    return i;
}

// Taps per phase the baseline's phase table holds for four phases (16 KiB
// on the stack); longer phases read their taps as floats, and so do calls
// with too few outputs to repay writing the table.
constexpr Length kPhaseTableTaps = 256;
constexpr Length kPhaseTableOutputs = 64;

// The taps of the Group phases from r0 on as phaseSpread reads them: tap k of
// phase r0 + g in all four lanes at taps + 4 (k Group + g).
template <int Group>
[[gnu::always_inline]] inline void phaseGroupTable(const float* f, Length p, Length r0, float* taps)
{
    for (Length k = 0; k < p; ++k)
        for (int g = 0; g < Group; ++g) {
            const float w = f[(r0 + static_cast<Length>(g)) * p + p - 1 - k];
            const Float4 lanes{w, w, w, w};
            std::memcpy(taps + 4 * (k * static_cast<Length>(Group) + static_cast<Length>(g)), &lanes, sizeof lanes);
        }
}

// The Group phases from r0 on with their taps read from taps
// (phaseGroupTable's layout).
template <int Group>
[[gnu::always_inline]] inline void phaseGroupTabled(const float* a, const float* f, const float* taps, Length p,
                                                    Length phases, Length r0, float* c, Length n)
{
    Length i = phaseSpread<2, Group>(a, taps, p, phases, r0, c, 0, n);
    i = phaseSpread<1, Group>(a, taps, p, phases, r0, c, i, n);
    for (; i < n; ++i)
        for (Length r = r0; r < r0 + static_cast<Length>(Group); ++r) {
            float sum = 0.0f;
            for (Length k = 0; k < p; ++k)
                sum += a[i + k] * f[r * p + p - 1 - k];
            c[i * phases + r] = sum;
        }
}

template <int Group>
[[gnu::always_inline]] inline void phaseGroupBaseline(const float* a, const float* f, Length p, Length phases,
                                                      Length r0, float* c, Length n)
{
    if (p > kPhaseTableTaps || n < kPhaseTableOutputs) {
        phaseGroup<4, Group>(a, f, p, phases, r0, c, n);
        return;
    }
    float taps[4 * kPhaseTableTaps * 4];
    phaseGroupTable<Group>(f, p, r0, taps);
    phaseGroupTabled<Group>(a, f, taps, p, phases, r0, c, n);
}

// The phases in groups of four, then two, then one, as phasesBaseline and
// phaseTapTable take them; each group's part of a table starts at 4 p r0.
template <class GroupFn>
[[gnu::always_inline]] inline void overPhaseGroups(Length phases, const GroupFn& group)
{
    Length r0 = 0;
    for (; r0 + 4 <= phases; r0 += 4)
        group.template operator()<4>(r0);
    for (; r0 + 2 <= phases; r0 += 2)
        group.template operator()<2>(r0);
    for (; r0 < phases; ++r0)
        group.template operator()<1>(r0);
}

void phasesBaseline(const float* a, const float* f, Length p, Length phases, float* c, Length n)
{
    overPhaseGroups(phases,
                    [&]<int Group>(Length r0) { phaseGroupBaseline<Group>(a, f, p, phases, r0, c, n); });
}

// A table kept by the caller spares writing it for every block.
void phasesTabledBaseline(const float* a, const float* f, const float* table, Length p, Length phases, float* c,
                          Length n)
{
    overPhaseGroups(phases, [&]<int Group>(Length r0) {
        phaseGroupTabled<Group>(a, f, table + 4 * p * r0, p, phases, r0, c, n);
    });
}

[[gnu::target("avx2")]] void phasesAvx2(const float* a, const float* f, Length p, Length phases, float* c, Length n)
{
    phasesKernel<8>(a, f, p, phases, c, n);
}

[[gnu::target("avx512f")]] void phasesAvx512(const float* a, const float* f, Length p, Length phases, float* c,
                                             Length n)
{
    phasesKernel<16>(a, f, p, phases, c, n);
}

// The wider sets broadcast a tap from memory in one load: they need no table.
[[gnu::target("avx2")]] void phasesTabledAvx2(const float* a, const float* f, const float*, Length p, Length phases,
                                              float* c, Length n)
{
    phasesKernel<8>(a, f, p, phases, c, n);
}

[[gnu::target("avx512f")]] void phasesTabledAvx512(const float* a, const float* f, const float*, Length p,
                                                   Length phases, float* c, Length n)
{
    phasesKernel<16>(a, f, p, phases, c, n);
}

[[gnu::target("avx2")]] void desampAvx2(const float* a, Length factor, const float* f, float* c, Length n, Length p)
{
    desampEight(a, factor, f, c, n, p);
}

[[gnu::target("avx512f")]] void desampAvx512(const float* a, Length factor, const float* f, float* c, Length n,
                                             Length p)
{
    switch (factor) {
    case 2: desampWide<2>(a, f, c, n, p); break;
    case 4: desampWide<4>(a, f, c, n, p); break;
    case 8: desampWide<8>(a, f, c, n, p); break;
    default: desampKernel<4>(a, factor, f, c, n, p); break;
    }
}

const platform::Kernel<ConvFn> convKernel{"vdsp.conv", convBaseline, convAvx2, convAvx512};
const platform::Kernel<ConvTabledFn> convTabledKernel{"vdsp.convTabled", convTabledBaseline, convTabledAvx2,
                                                      convTabledAvx512};
const platform::Kernel<DesampFn> desampKernelFor{"vdsp.desamp", desampBaseline, desampAvx2, desampAvx512};
const platform::Kernel<PhasesFn> phasesKernelFor{"vdsp.convPhases", phasesBaseline, phasesAvx2, phasesAvx512};
using PhasesTabledFn = void(const float*, const float*, const float*, Length, Length, float*, Length);
const platform::Kernel<PhasesTabledFn> phasesTabledKernel{"vdsp.convPhasesTabled", phasesTabledBaseline,
                                                          phasesTabledAvx2, phasesTabledAvx512};

} // namespace

namespace {

// Outputs i .. i + R - 1 of conv at unit input stride, R sums in registers.
template <int R>
Length convRun(const float* a, const float* f, Stride strideF, float* c, Stride strideC, Length i, Length p)
{
    float sums[R] = {};
    for (Length k = 0; k < p; ++k) {
        const float w = f[static_cast<Stride>(k) * strideF];
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j)
            sums[j] += a[i + static_cast<Length>(j) + k] * w;
    }
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j)
        c[static_cast<Stride>(i + static_cast<Length>(j)) * strideC] = sums[j];
    return i + R;
}

template <int R = 15>
Length convTail(const float* a, const float* f, Stride strideF, float* c, Stride strideC, Length i, Length n,
                Length p)
{
    if constexpr (R > 1) {
        if (n - i < static_cast<Length>(R))
            return convTail<R - 1>(a, f, strideF, c, strideC, i, n, p);
    }
    return convRun<R>(a, f, strideF, c, strideC, i, p);
}

} // namespace

void convTapTable(const float* f, Stride strideF, Length p, float* table)
{
    for (Length k = 0; k < p; ++k) {
        const float w = f[static_cast<Stride>(k) * strideF];
        const Float4 lanes{w, w, w, w};
        std::memcpy(table + 4 * k, &lanes, sizeof lanes);
    }
}

void convTabled(const float* a, const float* f, Stride strideF, const float* table, float* c, Length n, Length p)
{
    Length i = convTabledKernel(a, f, strideF, table, c, n, p);
    while (i < n)
        i = convTail(a, f, strideF, c, 1, i, n, p);
}

void conv(const float* a, Stride strideA, const float* f, Stride strideF, float* c, Stride strideC, Length n,
          Length p)
{
    Length i = 0;
    if (strideA == 1) {
        i = convKernel(a, f, strideF, c, strideC, n, p);
        // The few outputs past the kernel's last whole block side by side,
        // each summed in tap order, so that they do not wait on one another.
        if (i < n)
            i = convTail(a, f, strideF, c, strideC, i, n, p);
    }
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (Length k = 0; k < p; ++k)
            sum += a[static_cast<Stride>(i + k) * strideA] * f[static_cast<Stride>(k) * strideF];
        c[static_cast<Stride>(i) * strideC] = sum;
    }
}

void convPhases(const float* a, const float* f, Length p, Length phases, float* c, Length n)
{
    phasesKernelFor(a, f, p, phases, c, n);
}

void phaseTapTable(const float* f, Length p, Length phases, float* table)
{
    overPhaseGroups(phases, [&]<int Group>(Length r0) { phaseGroupTable<Group>(f, p, r0, table + 4 * p * r0); });
}

void convPhasesTabled(const float* a, const float* f, const float* table, Length p, Length phases, float* c,
                      Length n)
{
    phasesTabledKernel(a, f, table, p, phases, c, n);
}

void desamp(const float* a, Length factor, const float* f, float* c, Length n, Length p)
{
    desampKernelFor(a, factor, f, c, n, p);
}

void hann_window(float* c, Length n)
{
    for (Length i = 0; i < n; ++i)
        c[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n)));
}

void hamm_window(float* c, Length n)
{
    for (Length i = 0; i < n; ++i)
        c[i] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n));
}

} // namespace vdsp

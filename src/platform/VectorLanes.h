#pragma once

#include "platform/VectorDispatch.h"

#include <immintrin.h>

// Lane operations the vector extension has no operator for, with each set's
// own instructions, for kernels written on FloatsOf<isa>.
//
// The wider sets' versions need their set's instructions, so they cannot be
// forced inline into a body that is not built for the set: a kernel that uses
// them is flattened ([[gnu::flatten]] on the function built for its set),
// which inlines them there. They take registers by reference, since clang
// refuses a register of a wider set passed by value between a function built
// for the set and one that is not.
namespace platform {

// The integer vector of FloatsOf<isa>'s shape: what a lane comparison gives
// (-1 where it holds, 0 where not).
template <Isa isa>
using IntsOf = decltype(FloatsOf<isa>{} < FloatsOf<isa>{});

template <Isa isa>
struct LaneOps;

template <>
struct LaneOps<Isa::Baseline> {
    using V = FloatsOf<Isa::Baseline>;
    using M = IntsOf<Isa::Baseline>;
    // Each lane's square root, correctly rounded as std::sqrt's.
    [[gnu::always_inline]] static void squareRoot(V& v) { v = reinterpret_cast<V>(_mm_sqrt_ps(reinterpret_cast<__m128>(v))); }
    // Whether any lane of a comparison's mask is set.
    [[gnu::always_inline]] static bool any(const M& mask) { return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0; }
    // Four registers as a 4 x 4 block turned over: lane j of register k
    // goes to lane k of register j. Moves values only.
    [[gnu::always_inline]] static void transpose(V (&r)[4])
    {
        const V t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
        const V t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
        const V t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }

    // Comparisons as the set holds them (Mask: a comparison's lanes, which
    // & and | combine), the lanes of a where a mask holds and of b
    // elsewhere, and whether a mask holds in every lane. An ordered
    // comparison: a NaN lane never holds.
    using Mask = M;
    [[gnu::always_inline]] static Mask less(const V& a, const V& b) { return a < b; }
    [[gnu::always_inline]] static Mask lessOrEqual(const V& a, const V& b) { return a <= b; }
    [[gnu::always_inline]] static V pick(const Mask& mask, const V& a, const V& b) { return mask ? a : b; }
    [[gnu::always_inline]] static bool all(const Mask& mask) { return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xf; }
    // out = a < b ? a : b and out = b < a ? a : b lane by lane (b where
    // either is NaN), in one instruction each: the set's minimum and
    // maximum, which the compiler does not find in a comparison and a pick.
    [[gnu::always_inline]] static void lesser(V& out, const V& a, const V& b)
    {
        out = reinterpret_cast<V>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
    }
    [[gnu::always_inline]] static void greater(V& out, const V& a, const V& b)
    {
        out = reinterpret_cast<V>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
    }
    // {sample, v[0], v[1], v[2]}: a byte shift and a move, which the generic
    // shuffle does not find.
    [[gnu::always_inline]] static void shiftIn(V& v, float sample)
    {
        const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(reinterpret_cast<__m128>(v)), 4));
        v = reinterpret_cast<V>(_mm_move_ss(shifted, _mm_set_ss(sample)));
    }
};

template <>
struct LaneOps<Isa::Avx2> {
    using V = FloatsOf<Isa::Avx2>;
    using M = IntsOf<Isa::Avx2>;
    [[gnu::target("avx2")]] static void squareRoot(V& v)
    {
        v = reinterpret_cast<V>(_mm256_sqrt_ps(reinterpret_cast<__m256>(v)));
    }
    [[gnu::target("avx2")]] static bool any(const M& mask)
    {
        return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) != 0;
    }
    // Eight registers as an 8 x 8 block turned over, as the baseline's 4 x 4.
    [[gnu::target("avx2")]] static void transpose(V (&r)[8])
    {
        V t[8], u[8];
        for (int q = 0; q < 4; ++q) {
            t[2 * q] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[2 * q + 1] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int h = 0; h < 2; ++h) {
            const int b = 4 * h;
            u[b] = __builtin_shufflevector(t[b], t[b + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[b + 1] = __builtin_shufflevector(t[b], t[b + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            u[b + 2] = __builtin_shufflevector(t[b + 1], t[b + 3], 0, 1, 8, 9, 4, 5, 12, 13);
            u[b + 3] = __builtin_shufflevector(t[b + 1], t[b + 3], 2, 3, 10, 11, 6, 7, 14, 15);
        }
        for (int j = 0; j < 4; ++j) {
            r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }

    using Mask = M;
#if defined(__clang__)
    // Clang refuses a wide register returned by value from a function built
    // for the set into one that is not; these are the vector extension's own
    // operators, so they need no set of their own there.
    [[gnu::always_inline]] static Mask less(const V& a, const V& b) { return a < b; }
    [[gnu::always_inline]] static Mask lessOrEqual(const V& a, const V& b) { return a <= b; }
    [[gnu::always_inline]] static V pick(const Mask& mask, const V& a, const V& b) { return mask ? a : b; }
#else
    [[gnu::target("avx2")]] static Mask less(const V& a, const V& b) { return a < b; }
    [[gnu::target("avx2")]] static Mask lessOrEqual(const V& a, const V& b) { return a <= b; }
    [[gnu::target("avx2")]] static V pick(const Mask& mask, const V& a, const V& b) { return mask ? a : b; }
#endif
    [[gnu::target("avx2")]] static bool all(const Mask& mask)
    {
        return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) == 0xff;
    }
    // The baseline's lesser and greater.
    [[gnu::target("avx2")]] static void lesser(V& out, const V& a, const V& b)
    {
        out = reinterpret_cast<V>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
    }
    [[gnu::target("avx2")]] static void greater(V& out, const V& a, const V& b)
    {
        out = reinterpret_cast<V>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
    }
    // Lane k of out takes base[index[k]].
    [[gnu::target("avx2")]] static void gather(V& out, const float* base, const M& index)
    {
        out = reinterpret_cast<V>(_mm256_i32gather_ps(base, reinterpret_cast<__m256i>(index), 4));
    }
    // Lane k of out takes lane index[k] of {lo, hi} (index in [0, 16)).
    [[gnu::target("avx2")]] static void pickFrom(V& out, const V& lo, const V& hi, const M& index)
    {
        const __m256i i = reinterpret_cast<__m256i>(index);
        const __m256 fromLo = _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(lo), i);
        const __m256 fromHi = _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(hi), i);
        const __m256 high = _mm256_castsi256_ps(_mm256_cmpgt_epi32(i, _mm256_set1_epi32(7)));
        out = reinterpret_cast<V>(_mm256_blendv_ps(fromLo, fromHi, high));
    }
    // The first count lanes (at most 8) from p, the rest 0; reads nothing
    // past p[count - 1].
    [[gnu::target("avx2")]] static void loadFirst(V& out, const float* p, int count)
    {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        out = reinterpret_cast<V>(_mm256_maskload_ps(p, _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes)));
    }
};

template <>
struct LaneOps<Isa::Avx512> {
    using V = FloatsOf<Isa::Avx512>;
    using M = IntsOf<Isa::Avx512>;
    [[gnu::target("avx512f")]] static void squareRoot(V& v)
    {
        // The zero-masked form: GCC's plain one reads an undefined register.
        v = reinterpret_cast<V>(_mm512_maskz_sqrt_ps(0xffff, reinterpret_cast<__m512>(v)));
    }
    [[gnu::target("avx512f")]] static bool any(const M& mask)
    {
        const __m512i bits = reinterpret_cast<__m512i>(mask);
        return _mm512_test_epi32_mask(bits, bits) != 0;
    }

    // A mask register: GCC expands a comparison of wide vectors into an
    // integer vector lane by lane in code not built for the set.
    using Mask = __mmask16;
    [[gnu::target("avx512f")]] static Mask less(const V& a, const V& b)
    {
        return _mm512_cmp_ps_mask(reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b), _CMP_LT_OQ);
    }
    [[gnu::target("avx512f")]] static Mask lessOrEqual(const V& a, const V& b)
    {
        return _mm512_cmp_ps_mask(reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b), _CMP_LE_OQ);
    }
#if defined(__clang__)
    // As in the AVX2 set: no wide register returned by value across the set
    // boundary. The lanes are chosen one by one, the same floats as the blend.
    [[gnu::always_inline]] static V pick(const Mask& mask, const V& a, const V& b)
    {
        V r = b;
        for (int k = 0; k < 16; ++k)
            if ((mask >> k) & 1u)
                r[k] = a[k];
        return r;
    }
#else
    [[gnu::target("avx512f")]] static V pick(const Mask& mask, const V& a, const V& b)
    {
        return reinterpret_cast<V>(_mm512_mask_blend_ps(mask, reinterpret_cast<__m512>(b), reinterpret_cast<__m512>(a)));
    }
#endif
    [[gnu::target("avx512f")]] static bool all(const Mask& mask) { return mask == 0xffff; }
    // The baseline's lesser and greater, zero-masked as squareRoot.
    [[gnu::target("avx512f")]] static void lesser(V& out, const V& a, const V& b)
    {
        out = reinterpret_cast<V>(_mm512_maskz_min_ps(0xffff, reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b)));
    }
    [[gnu::target("avx512f")]] static void greater(V& out, const V& a, const V& b)
    {
        out = reinterpret_cast<V>(_mm512_maskz_max_ps(0xffff, reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b)));
    }
    // Lane k of out takes lane index[k] of {lo, hi} (index in [0, 32)).
    [[gnu::target("avx512f")]] static void pickFrom(V& out, const V& lo, const V& hi, const M& index)
    {
        out = reinterpret_cast<V>(_mm512_permutex2var_ps(reinterpret_cast<__m512>(lo), reinterpret_cast<__m512i>(index),
                                                         reinterpret_cast<__m512>(hi)));
    }
    // The first count lanes (at most 16) from p, the rest 0; reads nothing
    // past p[count - 1].
    [[gnu::target("avx512f")]] static void loadFirst(V& out, const float* p, int count)
    {
        const auto mask = static_cast<__mmask16>(count >= 16 ? 0xffffu : (1u << (count < 0 ? 0 : count)) - 1u);
        out = reinterpret_cast<V>(_mm512_maskz_loadu_ps(mask, p));
    }

    // Eight registers as two 8 x 8 blocks side by side, lanes 0-7 and lanes
    // 8-15, each turned over as AVX2's transpose: lane j of register k goes
    // to lane k of register j, and lane 8 + j to lane 8 + k. For two sets of
    // eight rows that share the steps. Moves values only.
    [[gnu::target("avx512f")]] static void transposeHalves(V (&r)[8])
    {
        V t[8], u[8];
        for (int q = 0; q < 4; ++q) {
            t[2 * q] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28,
                                               13, 29);
            t[2 * q + 1] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27,
                                                   14, 30, 15, 31);
        }
        for (int h = 0; h < 2; ++h) {
            const int b = 4 * h;
            u[b] = __builtin_shufflevector(t[b], t[b + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
            u[b + 1] = __builtin_shufflevector(t[b], t[b + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30,
                                               31);
            u[b + 2] = __builtin_shufflevector(t[b + 1], t[b + 3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28,
                                               29);
            u[b + 3] = __builtin_shufflevector(t[b + 1], t[b + 3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15,
                                               30, 31);
        }
        for (int j = 0; j < 4; ++j) {
            r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
            r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30,
                                               31);
        }
    }
};

} // namespace platform

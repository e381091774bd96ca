#pragma once

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <immintrin.h>

// Lanes for wavefront kernels: a run of recursive filters, one per lane,
// where each step moves every lane's output on to another lane and steps all
// lanes at once. WaveLanes<isa> is one register of the set's width (4, 8 or
// 16 floats on FloatsOf<isa>); WavePairLanes is eight baseline lanes in two
// registers, so that a step has two independent recursions in flight where
// one four-lane register would wait on each step's.
//
// Every type has the same operations: arithmetic, a pick between two
// vectors by a mask of lanes, masks from lane bits, the top lane, and take:
// the vector each lane gets at the next step (another lane's output, or the
// fresh input where a mask of entries holds). The baseline types take only
// from the lane below (lane k from lane k - 1, lane 0 a zero); AVX2 and
// AVX-512 take by any index table.
//
// The wider sets' operations are built for their set and are inlined only
// into a kernel flattened under it, as LaneOps'; they pass registers by
// value, so a kernel that uses them keeps every step inside the one function
// built for its set (the wider units are built for their set as a whole
// under clang, which checks that before it inlines).
namespace platform {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <Isa isa>
struct WaveLanes;

template <>
struct WaveLanes<Isa::Avx512> {
    using V = FloatsOf<Isa::Avx512>;
    using M = __mmask16;
    using I = IntsOf<Isa::Avx512>;
    static constexpr int W = 16;

    [[gnu::target("avx512f")]] static __m512 raw(V v) { return reinterpret_cast<__m512>(v); }
    [[gnu::target("avx512f")]] static __m512i raw(I v) { return reinterpret_cast<__m512i>(v); }
    [[gnu::target("avx512f")]] static V load(const float* p) { return reinterpret_cast<V>(_mm512_loadu_ps(p)); }
    [[gnu::target("avx512f")]] static void store(float* p, V v) { _mm512_storeu_ps(p, raw(v)); }
    [[gnu::target("avx512f")]] static V broadcast(float x) { return reinterpret_cast<V>(_mm512_set1_ps(x)); }
    [[gnu::target("avx512f")]] static V add(V a, V b) { return reinterpret_cast<V>(_mm512_add_ps(raw(a), raw(b))); }
    [[gnu::target("avx512f")]] static V sub(V a, V b) { return reinterpret_cast<V>(_mm512_sub_ps(raw(a), raw(b))); }
    [[gnu::target("avx512f")]] static V mul(V a, V b) { return reinterpret_cast<V>(_mm512_mul_ps(raw(a), raw(b))); }
    // m ? b : a, lane by lane.
    [[gnu::target("avx512f")]] static V pick(M m, V a, V b)
    {
        return reinterpret_cast<V>(_mm512_mask_blend_ps(m, raw(a), raw(b)));
    }
    [[gnu::target("avx512f")]] static M mask(unsigned bits) { return static_cast<M>(bits); }
    [[gnu::target("avx512f")]] static M both(M a, M b) { return static_cast<M>(a & b); }
    [[gnu::target("avx512f")]] static M either(M a, M b) { return static_cast<M>(a | b); }
    [[gnu::target("avx512f")]] static float top(V v)
    {
        return _mm512_cvtss_f32(_mm512_maskz_permutexvar_ps(0xffff, _mm512_set1_epi32(15), raw(v)));
    }

    [[gnu::target("avx512f")]] static I indices(const int* p) { return reinterpret_cast<I>(_mm512_loadu_si512(p)); }
    // Lane k takes lane idx[k] of y.
    [[gnu::target("avx512f")]] static V permute(V y, I idx)
    {
        return reinterpret_cast<V>(_mm512_maskz_permutexvar_ps(0xffff, raw(idx), raw(y)));
    }
    // Lane k takes lane from[k] of y, or lane 0 of x where entry has it: one
    // two-table permute (from[k] of 16 picks x).
    [[gnu::target("avx512f")]] static I fromEither(const int* from, unsigned entry)
    {
        int idx[W];
        for (int k = 0; k < W; ++k)
            idx[k] = (entry >> k) & 1u ? W : from[k];
        return indices(idx);
    }
    [[gnu::target("avx512f")]] static V take(V y, V x, I from, M)
    {
        return reinterpret_cast<V>(_mm512_permutex2var_ps(raw(y), raw(from), raw(x)));
    }
    // take's indices of a held network: its sources, with W where a lane
    // takes the input.
    [[gnu::target("avx512f")]] static I source(const int*, const int* fromOrEntry) { return indices(fromOrEntry); }
    // The lanes whose depth d has a sample at step t: d <= t < d + n.
    [[gnu::target("avx512f")]] static M valid(I depth, int t, int n)
    {
        return static_cast<M>(_mm512_cmple_epi32_mask(raw(depth), _mm512_set1_epi32(t)) &
                              _mm512_cmpgt_epi32_mask(raw(depth), _mm512_set1_epi32(t - n)));
    }
    [[gnu::target("avx512f")]] static float lane0(V v) { return _mm512_cvtss_f32(raw(v)); }
    [[gnu::target("avx512f")]] static float lane1(V v) { return v[1]; }
};

template <>
struct WaveLanes<Isa::Avx2> {
    using V = FloatsOf<Isa::Avx2>;
    using M = V;
    using I = IntsOf<Isa::Avx2>;
    static constexpr int W = 8;

    [[gnu::target("avx2")]] static __m256 raw(V v) { return reinterpret_cast<__m256>(v); }
    [[gnu::target("avx2")]] static __m256i raw(I v) { return reinterpret_cast<__m256i>(v); }
    [[gnu::target("avx2")]] static V cooked(__m256 v) { return reinterpret_cast<V>(v); }
    [[gnu::target("avx2")]] static V load(const float* p) { return cooked(_mm256_loadu_ps(p)); }
    [[gnu::target("avx2")]] static void store(float* p, V v) { _mm256_storeu_ps(p, raw(v)); }
    [[gnu::target("avx2")]] static V broadcast(float x) { return cooked(_mm256_set1_ps(x)); }
    [[gnu::target("avx2")]] static V add(V a, V b) { return cooked(_mm256_add_ps(raw(a), raw(b))); }
    [[gnu::target("avx2")]] static V sub(V a, V b) { return cooked(_mm256_sub_ps(raw(a), raw(b))); }
    [[gnu::target("avx2")]] static V mul(V a, V b) { return cooked(_mm256_mul_ps(raw(a), raw(b))); }
    [[gnu::target("avx2")]] static V pick(M m, V a, V b) { return cooked(_mm256_blendv_ps(raw(a), raw(b), raw(m))); }
    [[gnu::target("avx2")]] static M mask(unsigned bits)
    {
        const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), laneBits);
        return cooked(_mm256_castsi256_ps(_mm256_cmpeq_epi32(set, laneBits)));
    }
    [[gnu::target("avx2")]] static M both(M a, M b) { return cooked(_mm256_and_ps(raw(a), raw(b))); }
    [[gnu::target("avx2")]] static M either(M a, M b) { return cooked(_mm256_or_ps(raw(a), raw(b))); }
    [[gnu::target("avx2")]] static float top(V v)
    {
        return _mm_cvtss_f32(_mm_permute_ps(_mm256_extractf128_ps(raw(v), 1), 3));
    }

    [[gnu::target("avx2")]] static I indices(const int* p)
    {
        return reinterpret_cast<I>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    [[gnu::target("avx2")]] static V permute(V y, I idx) { return cooked(_mm256_permutevar8x32_ps(raw(y), raw(idx))); }
    [[gnu::target("avx2")]] static I fromEither(const int* from, unsigned) { return indices(from); }
    [[gnu::target("avx2")]] static V take(V y, V x, I from, M entry) { return pick(entry, permute(y, from), x); }
    [[gnu::target("avx2")]] static I source(const int* from, const int*) { return indices(from); }
    [[gnu::target("avx2")]] static M valid(I depth, int t, int n)
    {
        const __m256i started = _mm256_cmpgt_epi32(_mm256_set1_epi32(t + 1), raw(depth));
        const __m256i going = _mm256_cmpgt_epi32(raw(depth), _mm256_set1_epi32(t - n));
        return cooked(_mm256_castsi256_ps(_mm256_and_si256(started, going)));
    }
    [[gnu::target("avx2")]] static float lane0(V v) { return _mm256_cvtss_f32(raw(v)); }
    [[gnu::target("avx2")]] static float lane1(V v)
    {
        return _mm_cvtss_f32(_mm_movehdup_ps(_mm256_castps256_ps128(raw(v))));
    }
    // a in the low four lanes, b in the high four.
    [[gnu::target("avx2")]] static V halves(float a, float b)
    {
        return cooked(_mm256_set_m128(_mm_set1_ps(b), _mm_set1_ps(a)));
    }
    // Lane 3, the top of the low half.
    [[gnu::target("avx2")]] static float lowTop(V v)
    {
        return _mm_cvtss_f32(_mm_permute_ps(_mm256_castps256_ps128(raw(v)), 3));
    }
};

// The baseline's four lanes (SSE2); lane k takes only from lane k - 1.
template <>
struct WaveLanes<Isa::Baseline> {
    using V = FloatsOf<Isa::Baseline>;
    using M = V;
    static constexpr int W = 4;

    static __m128 raw(V v) { return reinterpret_cast<__m128>(v); }
    static V cooked(__m128 v) { return reinterpret_cast<V>(v); }
    static V load(const float* p) { return cooked(_mm_loadu_ps(p)); }
    static void store(float* p, V v) { _mm_storeu_ps(p, raw(v)); }
    static V broadcast(float x) { return cooked(_mm_set1_ps(x)); }
    static V add(V a, V b) { return cooked(_mm_add_ps(raw(a), raw(b))); }
    static V sub(V a, V b) { return cooked(_mm_sub_ps(raw(a), raw(b))); }
    static V mul(V a, V b) { return cooked(_mm_mul_ps(raw(a), raw(b))); }
    static V pick(M m, V a, V b)
    {
        return cooked(_mm_or_ps(_mm_and_ps(raw(m), raw(b)), _mm_andnot_ps(raw(m), raw(a))));
    }
    static M mask(unsigned bits)
    {
        const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
        const __m128i set = _mm_and_si128(_mm_set1_epi32(static_cast<int>(bits)), laneBits);
        return cooked(_mm_castsi128_ps(_mm_cmpeq_epi32(set, laneBits)));
    }
    static M both(M a, M b) { return cooked(_mm_and_ps(raw(a), raw(b))); }
    static M either(M a, M b) { return cooked(_mm_or_ps(raw(a), raw(b))); }
    static float top(V v) { return _mm_cvtss_f32(_mm_shuffle_ps(raw(v), raw(v), 3)); }
    // a in the low two lanes, b in the high two.
    static V halves(float a, float b) { return cooked(_mm_setr_ps(a, a, b, b)); }
    // Lane 1, the top of the low half.
    static float lowTop(V v) { return _mm_cvtss_f32(_mm_shuffle_ps(raw(v), raw(v), 1)); }
    static float lane0(V v) { return _mm_cvtss_f32(raw(v)); }
    // a's top lane in the low two lanes, b's in the high two, as halves lays
    // them out.
    static V tops(V a, V b) { return cooked(_mm_shuffle_ps(raw(a), raw(b), _MM_SHUFFLE(3, 3, 3, 3))); }
    // a's top lane, b's top lane, then y's lanes 0 and 1.
    static V topsOver(V a, V b, V y)
    {
        const __m128 high = _mm_unpackhi_ps(raw(a), raw(b)); // [a2, b2, a3, b3]
        return cooked(_mm_shuffle_ps(high, raw(y), _MM_SHUFFLE(1, 0, 3, 2)));
    }
    static float lane2(V v) { return _mm_cvtss_f32(_mm_movehl_ps(raw(v), raw(v))); }
    // Lane 0 the sum of lanes 0 and 1, lane 1 that of lanes 2 and 3 (the
    // high lanes' sums repeat them).
    static V pairSums(V v)
    {
        const __m128 even = _mm_shuffle_ps(raw(v), raw(v), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 odd = _mm_shuffle_ps(raw(v), raw(v), _MM_SHUFFLE(3, 1, 3, 1));
        return cooked(_mm_add_ps(even, odd));
    }

    // Lane k takes lane k - 1, lane 0 a zero: the lanes below a run are idle
    // and reach nothing, so what lane 0 takes changes no output.
    struct I {};
    static I fromEither(const int*, unsigned) { return {}; }
    static V take(V y, V x, I, M entry)
    {
        return pick(entry, cooked(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(raw(y)), 4))), x);
    }
    // take with lane 0 the only entry: lane k takes lane k - 1 of y, lane 0
    // takes x.
    static V takeIntoLow(V y, float x)
    {
        return cooked(_mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(raw(y)), 4)), _mm_set_ss(x)));
    }
};

// Eight baseline lanes in two SSE2 registers, lane k of the pair being lane
// k % 4 of register k / 4. Its lanes too take only from the lane below.
struct WavePairLanes {
    using B = WaveLanes<Isa::Baseline>;
    struct V {
        B::V lo, hi;
    };
    using M = V;
    static constexpr int W = 8;
    static V load(const float* p) { return {B::load(p), B::load(p + 4)}; }
    static void store(float* p, V v)
    {
        B::store(p, v.lo);
        B::store(p + 4, v.hi);
    }
    static V broadcast(float x) { return {B::broadcast(x), B::broadcast(x)}; }
    static V add(V a, V b) { return {B::add(a.lo, b.lo), B::add(a.hi, b.hi)}; }
    static V sub(V a, V b) { return {B::sub(a.lo, b.lo), B::sub(a.hi, b.hi)}; }
    static V mul(V a, V b) { return {B::mul(a.lo, b.lo), B::mul(a.hi, b.hi)}; }
    static V pick(M m, V a, V b) { return {B::pick(m.lo, a.lo, b.lo), B::pick(m.hi, a.hi, b.hi)}; }
    static M mask(unsigned bits) { return {B::mask(bits & 15u), B::mask(bits >> 4)}; }
    static M both(M a, M b) { return {B::both(a.lo, b.lo), B::both(a.hi, b.hi)}; }
    static M either(M a, M b) { return {B::either(a.lo, b.lo), B::either(a.hi, b.hi)}; }
    static float top(V v) { return B::top(v.hi); }

    // Lane k takes lane k - 1 (across the registers' seam), lane 0 a zero.
    struct I {};
    static I fromEither(const int*, unsigned) { return {}; }
    static V take(V y, V x, I, M entry)
    {
        const __m128 lo = B::raw(y.lo), hi = B::raw(y.hi);
        const __m128 low = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(lo), 4));
        // [lo3, lo3, hi0, hi0], then [lo3, hi0, hi1, hi2].
        const __m128 seam = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 high = _mm_shuffle_ps(seam, hi, _MM_SHUFFLE(2, 1, 2, 0));
        return pick(entry, {B::cooked(low), B::cooked(high)}, x);
    }
    // take with lane 0 the only entry: lane k takes lane k - 1 of y, lane 0
    // takes x.
    static V takeIntoLow(V y, float x)
    {
        const __m128 lo = B::raw(y.lo), hi = B::raw(y.hi);
        const __m128 seam = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(0, 0, 3, 3));
        return {B::takeIntoLow(y.lo, x), B::cooked(_mm_shuffle_ps(seam, hi, _MM_SHUFFLE(2, 1, 2, 0)))};
    }
};

#pragma GCC diagnostic pop

} // namespace platform

#include "platform/vdsp/PackedBins.h"

#include "platform/VectorDispatch.h"

#include <cstring>

namespace vdsp {

namespace {

using platform::Isa;

// Bins [k0, half) in groups of U registers; returns the first bin not done.
// Each lane sums its products as the scalar tail does.
template <Isa isa, int U>
[[gnu::always_inline]] inline long mulSumGroups(const float* const* xRe, const float* const* xIm,
                                                const float* const* hRe, const float* const* hIm, int count,
                                                float* accRe, float* accIm, long k0, long half)
{
    using V = platform::FloatsOf<isa>;
    constexpr long lanes = platform::lanesOf(isa);
    for (; k0 + U * lanes <= half; k0 += U * lanes) {
        V r[U] = {}, i[U] = {};
        for (int q = 0; q < count; ++q) {
            const float* xr = xRe[q] + k0;
            const float* xi = xIm[q] + k0;
            const float* hr = hRe[q] + k0;
            const float* hi = hIm[q] + k0;
            for (int u = 0; u < U; ++u) {
                const V a = platform::loadFloats<isa>(xr + u * lanes), b = platform::loadFloats<isa>(xi + u * lanes);
                const V c = platform::loadFloats<isa>(hr + u * lanes), d = platform::loadFloats<isa>(hi + u * lanes);
                r[u] += a * c - b * d;
                i[u] += a * d + b * c;
            }
        }
        for (int u = 0; u < U; ++u) {
            platform::storeFloats<isa>(accRe + k0 + u * lanes, r[u]);
            platform::storeFloats<isa>(accIm + k0 + u * lanes, i[u]);
        }
    }
    return k0;
}

// Bins [0, whole) in registers, four at a time while they last (the four
// partitions' pointers each turn then serve twice as many bins), then two,
// then one; returns the first bin not done.
template <Isa isa>
[[gnu::always_inline]] inline long mulSumBody(const float* const* xRe, const float* const* xIm,
                                              const float* const* hRe, const float* const* hIm, int count,
                                              float* accRe, float* accIm, long half)
{
    long k0 = mulSumGroups<isa, 4>(xRe, xIm, hRe, hIm, count, accRe, accIm, 0, half);
    k0 = mulSumGroups<isa, 2>(xRe, xIm, hRe, hIm, count, accRe, accIm, k0, half);
    return mulSumGroups<isa, 1>(xRe, xIm, hRe, hIm, count, accRe, accIm, k0, half);
}

// out[r] holds the lanes of the stream in[0], in[1], ... whose index is r
// modulo K, in order: halves of the even and odd lanes, K / 2 rows each.
template <Isa isa, int K>
[[gnu::always_inline]] inline void deal(const platform::FloatsOf<isa>* in, platform::FloatsOf<isa>* out)
{
    using V = platform::FloatsOf<isa>;
    if constexpr (K == 1) {
        out[0] = in[0];
    } else {
        V even[K / 2], odd[K / 2];
        for (int i = 0; i < K / 2; ++i) {
            const V a = in[2 * i], b = in[2 * i + 1];
            if constexpr (platform::lanesOf(isa) == 4) {
                even[i] = __builtin_shufflevector(a, b, 0, 2, 4, 6);
                odd[i] = __builtin_shufflevector(a, b, 1, 3, 5, 7);
            } else if constexpr (platform::lanesOf(isa) == 8) {
                even[i] = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
                odd[i] = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
            } else {
                even[i] = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
                odd[i] = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
            }
        }
        V fromEven[K / 2], fromOdd[K / 2];
        deal<isa, K / 2>(even, fromEven);
        deal<isa, K / 2>(odd, fromOdd);
        for (int q = 0; q < K / 2; ++q) {
            out[2 * q] = fromEven[q];
            out[2 * q + 1] = fromOdd[q];
        }
    }
}

// Whole registers of groups; returns the first group not done.
template <Isa isa, int K>
[[gnu::always_inline]] inline long dealBody(const float* s, float* rows, long stride, long used)
{
    using V = platform::FloatsOf<isa>;
    constexpr long lanes = platform::lanesOf(isa);
    long t = 0;
    for (; t + lanes <= used; t += lanes) {
        V in[K], out[K];
        for (int v = 0; v < K; ++v)
            in[v] = platform::loadFloats<isa>(s + K * t + v * lanes);
        deal<isa, K>(in, out);
        for (int r = 0; r < K; ++r)
            platform::storeFloats<isa>(rows + r * stride + t, out[K - 1 - r]);
    }
    return t;
}

template <Isa isa>
[[gnu::always_inline]] inline long dealAny(const float* s, long factor, float* rows, long stride, long used)
{
    switch (factor) {
    case 2: return dealBody<isa, 2>(s, rows, stride, used);
    case 4: return dealBody<isa, 4>(s, rows, stride, used);
    case 8: return dealBody<isa, 8>(s, rows, stride, used);
    default: return 0;
    }
}

using MulSumFn = long(const float* const*, const float* const*, const float* const*, const float* const*, int,
                      float*, float*, long);
using DealFn = long(const float*, long, float*, long, long);

long mulSumBaseline(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                    const float* const* hIm, int count, float* accRe, float* accIm, long half)
{
    return mulSumBody<Isa::Baseline>(xRe, xIm, hRe, hIm, count, accRe, accIm, half);
}
[[gnu::target("avx2")]] long mulSumAvx2(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                                        const float* const* hIm, int count, float* accRe, float* accIm, long half)
{
    return mulSumBody<Isa::Avx2>(xRe, xIm, hRe, hIm, count, accRe, accIm, half);
}
[[gnu::target("avx512f")]] long mulSumAvx512(const float* const* xRe, const float* const* xIm,
                                             const float* const* hRe, const float* const* hIm, int count,
                                             float* accRe, float* accIm, long half)
{
    return mulSumBody<Isa::Avx512>(xRe, xIm, hRe, hIm, count, accRe, accIm, half);
}

long dealBaseline(const float* s, long factor, float* rows, long stride, long used)
{
    return dealAny<Isa::Baseline>(s, factor, rows, stride, used);
}
[[gnu::target("avx2")]] long dealAvx2(const float* s, long factor, float* rows, long stride, long used)
{
    return dealAny<Isa::Avx2>(s, factor, rows, stride, used);
}
[[gnu::target("avx512f")]] long dealAvx512(const float* s, long factor, float* rows, long stride, long used)
{
    return dealAny<Isa::Avx512>(s, factor, rows, stride, used);
}

const platform::Kernel<MulSumFn> mulSumKernel{"vdsp.packed_mul_sum", mulSumBaseline, mulSumAvx2, mulSumAvx512};
const platform::Kernel<DealFn> dealKernel{"vdsp.deal_reversed", dealBaseline, dealAvx2, dealAvx512};

} // namespace

void packed_mul_sum(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                    const float* const* hIm, int count, float* accRe, float* accIm, Length half)
{
    if (half == 0)
        return;
    // Bin 0 first: with count 1 the output may overwrite the input.
    float dc = 0.0f, nyquist = 0.0f;
    for (int q = 0; q < count; ++q) {
        dc += xRe[q][0] * hRe[q][0];
        nyquist += xIm[q][0] * hIm[q][0];
    }
    const long bins = static_cast<long>(half);
    for (long k = mulSumKernel(xRe, xIm, hRe, hIm, count, accRe, accIm, bins); k < bins; ++k) {
        float r = 0.0f, i = 0.0f;
        for (int q = 0; q < count; ++q) {
            const float a = xRe[q][k], b = xIm[q][k], c = hRe[q][k], d = hIm[q][k];
            r += a * c - b * d;
            i += a * d + b * c;
        }
        accRe[k] = r;
        accIm[k] = i;
    }
    accRe[0] = dc;
    accIm[0] = nyquist;
}

void deal_reversed(const float* s, Length factor, float* rows, Length stride, Length used)
{
    const long k = static_cast<long>(factor);
    const long size = static_cast<long>(stride);
    long t = dealKernel(s, k, rows, size, static_cast<long>(used));
    for (s += k * t; t < static_cast<long>(used); ++t, s += k)
        for (long r = 0; r < k; ++r)
            rows[r * size + t] = s[k - 1 - r];
}

} // namespace vdsp

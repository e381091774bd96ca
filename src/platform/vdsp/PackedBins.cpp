/*
 * Multiplies split-complex spectra bin by bin and sums the products over partitions, for one or
 * two responses and one or two inputs; it also deals an interleaved stream into rows in reverse
 * order. Each public function hands the bulk to a kernel, which returns the first bin or group it
 * did not do, and a scalar loop finishes from there. Bin 0 of a spectrum holds two independent
 * real values, so its products are taken before the kernel runs and written last, over whatever
 * the complex arithmetic left there.
 */
#include "platform/vdsp/PackedBins.h"

#include "platform/VectorDispatch.h"

#include <cstring>

namespace vdsp {

namespace {

using platform::Isa;

// One partition's product added to a bin's sums, in the single sum's order.
template <class V>
[[gnu::always_inline]] inline void addProduct(V& re, V& im, V a, V b, V c, V d)
{
    // The complex product (a + ib)(c + id), kept as separate real and imaginary parts. For 1 + 2i
    // times 3 + 4i it adds 3 - 8 = -5 to re and 4 + 6 = 10 to im.
    re += a * c - b * d;
    im += a * d + b * c;
}

// One partition's products over U registers of bins, input x and response
// h from the bins' first on, added to the U registers of sums.
template <Isa isa, int U>
[[gnu::always_inline]] inline void addPartition(const float* xr, const float* xi, const float* hr, const float* hi,
                                                platform::FloatsOf<isa> (&re)[U], platform::FloatsOf<isa> (&im)[U])
{
    using V = platform::FloatsOf<isa>;
    constexpr long lanes = platform::lanesOf(isa);
    // The sums are the caller's local registers, passed by reference, so nothing goes to memory
    // between partitions. U is a compile-time constant, which lets the compiler unroll this loop.
    for (int u = 0; u < U; ++u) {
        const V a = platform::loadFloats<isa>(xr + u * lanes), b = platform::loadFloats<isa>(xi + u * lanes);
        const V c = platform::loadFloats<isa>(hr + u * lanes), d = platform::loadFloats<isa>(hi + u * lanes);
        addProduct(re[u], im[u], a, b, c, d);
    }
}

// Bins [k0, half) in groups of U registers; returns the first bin not done.
// Each lane sums its products as the scalar tail does.
template <Isa isa, int U>
[[gnu::always_inline]] inline long mulSumGroups(const float* const* xRe, const float* const* xIm,
                                                const float* const* hRe, const float* const* hIm, int count,
                                                float* accRe, float* accIm, long k0, long half)
{
    using V = platform::FloatsOf<isa>;
    constexpr long lanes = platform::lanesOf(isa);
    // A group is taken only when it fits whole, so no load or store passes half. With eight lanes,
    // U = 4 and half = 100, the groups start at 0, 32 and 64, and 96 is returned.
    for (; k0 + U * lanes <= half; k0 += U * lanes) {
        // The sums start from zero in each group and are stored once, after the last partition:
        // the output is overwritten, not added to. Since a group's loads all come before its
        // stores, an output array may also be the input array when it starts at the same bin.
        V r[U] = {}, i[U] = {};
        for (int q = 0; q < count; ++q)
            addPartition<isa, U>(xRe[q] + k0, xIm[q] + k0, hRe[q] + k0, hIm[q] + k0, r, i);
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
    // Each call resumes where the wider one stopped. With eight lanes and half = 60, groups of
    // four registers cover bins 0 to 31, groups of two cover 32 to 47, a single register covers 48
    // to 55, and 56 is returned for the scalar tail.
    long k0 = mulSumGroups<isa, 4>(xRe, xIm, hRe, hIm, count, accRe, accIm, 0, half);
    k0 = mulSumGroups<isa, 2>(xRe, xIm, hRe, hIm, count, accRe, accIm, k0, half);
    return mulSumGroups<isa, 1>(xRe, xIm, hRe, hIm, count, accRe, accIm, k0, half);
}

// mulSumGroups for two responses on one input: each input register, loaded
// once, meets both responses' bins while both have partitions (q < count),
// then the second's alone (q < countG); each response's lanes sum in the
// order of the single sum's.
template <Isa isa, int U>
[[gnu::always_inline]] inline long mulSumTwoGroups(const float* const* xRe, const float* const* xIm,
                                                   const float* const* hRe, const float* const* hIm, int count,
                                                   const float* const* gRe, const float* const* gIm, int countG,
                                                   float* accRe, float* accIm, float* bccRe, float* bccIm, long k0,
                                                   long half)
{
    using V = platform::FloatsOf<isa>;
    constexpr long lanes = platform::lanesOf(isa);
    for (; k0 + U * lanes <= half; k0 += U * lanes) {
        V r[U] = {}, i[U] = {}, s[U] = {}, j[U] = {};
        int q = 0;
        // This loop reads both responses at every q, so count must not exceed countG. The input
        // arrays must hold countG partitions, because the longer response goes on using them
        // below.
        for (; q < count; ++q) {
            const float* xr = xRe[q] + k0;
            const float* xi = xIm[q] + k0;
            const float* hr = hRe[q] + k0;
            const float* hi = hIm[q] + k0;
            const float* gr = gRe[q] + k0;
            const float* gi = gIm[q] + k0;
            for (int u = 0; u < U; ++u) {
                const V a = platform::loadFloats<isa>(xr + u * lanes), b = platform::loadFloats<isa>(xi + u * lanes);
                const V c = platform::loadFloats<isa>(hr + u * lanes), d = platform::loadFloats<isa>(hi + u * lanes);
                addProduct(r[u], i[u], a, b, c, d);
                const V e = platform::loadFloats<isa>(gr + u * lanes), f = platform::loadFloats<isa>(gi + u * lanes);
                addProduct(s[u], j[u], a, b, e, f);
            }
        }
        // With count = 2 and countG = 5, partitions 0 and 1 have fed both responses by now, and 2,
        // 3 and 4 feed only the second. When the counts are equal, this loop does not run.
        for (; q < countG; ++q)
            addPartition<isa, U>(xRe[q] + k0, xIm[q] + k0, gRe[q] + k0, gIm[q] + k0, s, j);
        // All four outputs are written after the group's last load, so storing one response's sums
        // cannot disturb an input still needed for the other.
        for (int u = 0; u < U; ++u) {
            platform::storeFloats<isa>(accRe + k0 + u * lanes, r[u]);
            platform::storeFloats<isa>(accIm + k0 + u * lanes, i[u]);
            platform::storeFloats<isa>(bccRe + k0 + u * lanes, s[u]);
            platform::storeFloats<isa>(bccIm + k0 + u * lanes, j[u]);
        }
    }
    return k0;
}

// Two registers of bins at a time, then one: with two responses the
// accumulators of more would not stay in sixteen registers. AVX-512's
// thirty-two take four.
template <Isa isa>
[[gnu::always_inline]] inline long mulSumTwoBody(const float* const* xRe, const float* const* xIm,
                                                 const float* const* hRe, const float* const* hIm, int count,
                                                 const float* const* gRe, const float* const* gIm, int countG,
                                                 float* accRe, float* accIm, float* bccRe, float* bccIm, long half)
{
    long k0 = 0;
    // Each register of bins needs four accumulators, so U = 4 takes sixteen and U = 2 takes eight,
    // before the loaded inputs and responses are counted. The constexpr test keeps the widest form
    // from being instantiated for the other instruction sets.
    if constexpr (isa == Isa::Avx512)
        k0 = mulSumTwoGroups<isa, 4>(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm, k0,
                                     half);
    k0 = mulSumTwoGroups<isa, 2>(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm, k0, half);
    return mulSumTwoGroups<isa, 1>(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm, k0,
                                   half);
}

// mulSumTwoGroups for two inputs x and y (two channels) on the same two
// responses: each response register, loaded once, meets both inputs.
template <Isa isa, int U>
[[gnu::always_inline]] inline long mulSumTwoByTwoGroups(const float* const* xRe, const float* const* xIm,
                                                        const float* const* yRe, const float* const* yIm,
                                                        const float* const* hRe, const float* const* hIm, int count,
                                                        const float* const* gRe, const float* const* gIm, int countG,
                                                        const TwoByTwoSums& out, long k0, long half)
{
    using V = platform::FloatsOf<isa>;
    constexpr long lanes = platform::lanesOf(isa);
    for (; k0 + U * lanes <= half; k0 += U * lanes) {
        // The first letter names the input, the second the response and the third the real or
        // imaginary part: ygi sums the imaginary parts of y times g.
        V xhr[U] = {}, xhi[U] = {}, xgr[U] = {}, xgi[U] = {}, yhr[U] = {}, yhi[U] = {}, ygr[U] = {}, ygi[U] = {};
        // The loop runs to countG and the first response joins in only while q is below count, so
        // count must not exceed countG: partitions of h past countG would be left out of the sums.
        for (int q = 0; q < countG; ++q) {
            const long o = k0;
            for (int u = 0; u < U; ++u) {
                const long at = o + u * lanes;
                const V xa = platform::loadFloats<isa>(xRe[q] + at), xb = platform::loadFloats<isa>(xIm[q] + at);
                const V ya = platform::loadFloats<isa>(yRe[q] + at), yb = platform::loadFloats<isa>(yIm[q] + at);
                // The answer is the same for every u of a partition, so the branch changes at most
                // once over a group's partitions.
                if (q < count) {
                    const V c = platform::loadFloats<isa>(hRe[q] + at), d = platform::loadFloats<isa>(hIm[q] + at);
                    addProduct(xhr[u], xhi[u], xa, xb, c, d);
                    addProduct(yhr[u], yhi[u], ya, yb, c, d);
                }
                const V e = platform::loadFloats<isa>(gRe[q] + at), f = platform::loadFloats<isa>(gIm[q] + at);
                addProduct(xgr[u], xgi[u], xa, xb, e, f);
                addProduct(ygr[u], ygi[u], ya, yb, e, f);
            }
        }
        // The eight sums go out only after every partition has been read for these bins, through
        // the pointers in out; those arrays need room for half bins each.
        for (int u = 0; u < U; ++u) {
            const long at = k0 + u * lanes;
            platform::storeFloats<isa>(out.xhRe + at, xhr[u]);
            platform::storeFloats<isa>(out.xhIm + at, xhi[u]);
            platform::storeFloats<isa>(out.xgRe + at, xgr[u]);
            platform::storeFloats<isa>(out.xgIm + at, xgi[u]);
            platform::storeFloats<isa>(out.yhRe + at, yhr[u]);
            platform::storeFloats<isa>(out.yhIm + at, yhi[u]);
            platform::storeFloats<isa>(out.ygRe + at, ygr[u]);
            platform::storeFloats<isa>(out.ygIm + at, ygi[u]);
        }
    }
    return k0;
}

// One register of bins at a time (eight accumulators in sixteen
// registers); AVX-512's thirty-two take two.
template <Isa isa>
[[gnu::always_inline]] inline long mulSumTwoByTwoBody(const float* const* xRe, const float* const* xIm,
                                                      const float* const* yRe, const float* const* yIm,
                                                      const float* const* hRe, const float* const* hIm, int count,
                                                      const float* const* gRe, const float* const* gIm, int countG,
                                                      const TwoByTwoSums& out, long half)
{
    // Starting at 0 lets the narrow pass serve both cases: it does all whole registers by itself,
    // or just those left by the wide pass. With sixteen lanes and half = 56, the wide pass takes
    // bins 0 to 31, the narrow one 32 to 47, and 48 is returned.
    long k0 = 0;
    if constexpr (isa == Isa::Avx512)
        k0 = mulSumTwoByTwoGroups<isa, 2>(xRe, xIm, yRe, yIm, hRe, hIm, count, gRe, gIm, countG, out, k0, half);
    return mulSumTwoByTwoGroups<isa, 1>(xRe, xIm, yRe, yIm, hRe, hIm, count, gRe, gIm, countG, out, k0, half);
}

// out[r] holds the lanes of the stream in[0], in[1], ... whose index is r
// modulo K, in order: halves of the even and odd lanes, K / 2 rows each.
template <Isa isa, int K>
[[gnu::always_inline]] inline void deal(const platform::FloatsOf<isa>* in, platform::FloatsOf<isa>* out)
{
    using V = platform::FloatsOf<isa>;
    // The recursion ends here: with one row, the stream is already in order. Since K is halved at
    // each level, it must be a power of two.
    if constexpr (K == 1) {
        out[0] = in[0];
    } else {
        V even[K / 2], odd[K / 2];
        for (int i = 0; i < K / 2; ++i) {
            // Shuffle indices count through a and then on through b. With four lanes, a = 0 1 2 3
            // and b = 4 5 6 7 give even = 0 2 4 6 and odd = 1 3 5 7. The builtin needs constant
            // indices, hence a separate list for each lane count.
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
        // Each half is a stream of its own, dealt again by K / 2. For K = 4 the even half is 0 2 4
        // 6 8 and so on; its own even places hold 0 4 8, which is remainder 0, and its odd places
        // hold 2 6 10, which is remainder 2.
        V fromEven[K / 2], fromOdd[K / 2];
        deal<isa, K / 2>(even, fromEven);
        deal<isa, K / 2>(odd, fromOdd);
        // Row q of the even half therefore has remainder 2q modulo K, and row q of the odd half
        // has 2q + 1, so interleaving the two puts the rows in order of remainder.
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
    // One turn reads K registers of the stream, which hold exactly lanes groups of K values, and
    // writes one register to each row. With K = 4 and eight lanes, that is 32 values in and eight
    // for each of four rows.
    for (; t + lanes <= used; t += lanes) {
        V in[K], out[K];
        for (int v = 0; v < K; ++v)
            in[v] = platform::loadFloats<isa>(s + K * t + v * lanes);
        deal<isa, K>(in, out);
        // The reversal is done here, by choice of row, with no further shuffle: row 0 takes
        // remainder K - 1. For K = 4 it receives s[3], s[7], s[11] and so on, still in rising
        // order along the row.
        for (int r = 0; r < K; ++r)
            platform::storeFloats<isa>(rows + r * stride + t, out[K - 1 - r]);
    }
    return t;
}

template <Isa isa>
[[gnu::always_inline]] inline long dealAny(const float* s, long factor, float* rows, long stride, long used)
{
    // The run-time factor has to become a template argument, so each supported value needs its own
    // case. For another factor, 0 says that no group was done, and the scalar loop in
    // deal_reversed() handles them all.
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

// The plain functions from here on give each instruction set an address of its own for the kernel
// tables. The templates they call are always inlined, so the shared source is compiled under the
// target attribute of the function around it.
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

using MulSumTwoFn = long(const float* const*, const float* const*, const float* const*, const float* const*, int,
                         const float* const*, const float* const*, int, float*, float*, float*, float*, long);

long mulSumTwoBaseline(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                       const float* const* hIm, int count, const float* const* gRe, const float* const* gIm,
                       int countG, float* accRe, float* accIm, float* bccRe, float* bccIm, long half)
{
    return mulSumTwoBody<Isa::Baseline>(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm,
                                        half);
}
[[gnu::target("avx2")]] long mulSumTwoAvx2(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                                           const float* const* hIm, int count, const float* const* gRe,
                                           const float* const* gIm, int countG, float* accRe, float* accIm,
                                           float* bccRe, float* bccIm, long half)
{
    return mulSumTwoBody<Isa::Avx2>(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm, half);
}
[[gnu::target("avx512f")]] long mulSumTwoAvx512(const float* const* xRe, const float* const* xIm,
                                                const float* const* hRe, const float* const* hIm, int count,
                                                const float* const* gRe, const float* const* gIm, int countG,
                                                float* accRe, float* accIm, float* bccRe, float* bccIm, long half)
{
    return mulSumTwoBody<Isa::Avx512>(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm,
                                      half);
}

using MulSumTwoByTwoFn = long(const float* const*, const float* const*, const float* const*, const float* const*,
                              const float* const*, const float* const*, int, const float* const*,
                              const float* const*, int, const TwoByTwoSums&, long);

long mulSumTwoByTwoBaseline(const float* const* xRe, const float* const* xIm, const float* const* yRe,
                            const float* const* yIm, const float* const* hRe, const float* const* hIm, int count,
                            const float* const* gRe, const float* const* gIm, int countG, const TwoByTwoSums& out,
                            long half)
{
    return mulSumTwoByTwoBody<Isa::Baseline>(xRe, xIm, yRe, yIm, hRe, hIm, count, gRe, gIm, countG, out, half);
}
[[gnu::target("avx2")]] long mulSumTwoByTwoAvx2(const float* const* xRe, const float* const* xIm,
                                                const float* const* yRe, const float* const* yIm,
                                                const float* const* hRe, const float* const* hIm, int count,
                                                const float* const* gRe, const float* const* gIm, int countG,
                                                const TwoByTwoSums& out, long half)
{
    return mulSumTwoByTwoBody<Isa::Avx2>(xRe, xIm, yRe, yIm, hRe, hIm, count, gRe, gIm, countG, out, half);
}
[[gnu::target("avx512f")]] long mulSumTwoByTwoAvx512(const float* const* xRe, const float* const* xIm,
                                                     const float* const* yRe, const float* const* yIm,
                                                     const float* const* hRe, const float* const* hIm, int count,
                                                     const float* const* gRe, const float* const* gIm, int countG,
                                                     const TwoByTwoSums& out, long half)
{
    return mulSumTwoByTwoBody<Isa::Avx512>(xRe, xIm, yRe, yIm, hRe, hIm, count, gRe, gIm, countG, out, half);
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

// The variants of one kernel share a signature and the same contract for the returned index, so
// callers need not know which one ran. They are listed as baseline, AVX2, AVX-512, and a new
// variant must keep to that order.
const platform::Kernel<MulSumFn> mulSumKernel{"vdsp.packed_mul_sum", mulSumBaseline, mulSumAvx2, mulSumAvx512};
const platform::Kernel<MulSumTwoFn> mulSumTwoKernel{"vdsp.packed_mul_sum_two", mulSumTwoBaseline, mulSumTwoAvx2,
                                                   mulSumTwoAvx512};
const platform::Kernel<MulSumTwoByTwoFn> mulSumTwoByTwoKernel{"vdsp.packed_mul_sum_two_by_two",
                                                             mulSumTwoByTwoBaseline, mulSumTwoByTwoAvx2,
                                                             mulSumTwoByTwoAvx512};
const platform::Kernel<DealFn> dealKernel{"vdsp.deal_reversed", dealBaseline, dealAvx2, dealAvx512};

} // namespace

void packed_mul_sum(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                    const float* const* hIm, int count, float* accRe, float* accIm, Length half)
{
    // Without bins there is no bin 0 either, and the writes at the end would fall outside the
    // arrays. The outputs are left untouched.
    if (half == 0)
        return;
    // Bin 0 first: with count 1 the output may overwrite the input.
    float dc = 0.0f, nyquist = 0.0f;
    // The two parts of bin 0 are multiplied separately. With x = (2, 3) and h = (5, 7) the results
    // are 10 and 21, where a complex product would give a real part of 10 - 21 = -11.
    for (int q = 0; q < count; ++q) {
        dc += xRe[q][0] * hRe[q][0];
        nyquist += xIm[q][0] * hIm[q][0];
    }
    const long bins = static_cast<long>(half);
    // The kernel runs once, in the loop's initializer, and its result is the first bin left for
    // this tail. If it did no bins, the tail does them all; if it did every one, the body never
    // runs. With count 0 the sums stay zero and are stored as such.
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
    // This must follow both the kernel and the tail, since whichever handled bin 0 stored a
    // complex product there.
    accRe[0] = dc;
    accIm[0] = nyquist;
}

void packed_mul_sum_two(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                        const float* const* hIm, int count, const float* const* gRe, const float* const* gIm,
                        int countG, float* accRe, float* accIm, float* bccRe, float* bccIm, Length half)
{
    if (half == 0)
        return;
    // The real products of bin 0 are gathered for both responses before the kernel stores
    // anything, in separate loops because each response has its own number of partitions.
    float dc = 0.0f, nyquist = 0.0f, dcG = 0.0f, nyquistG = 0.0f;
    for (int q = 0; q < count; ++q) {
        dc += xRe[q][0] * hRe[q][0];
        nyquist += xIm[q][0] * hIm[q][0];
    }
    for (int q = 0; q < countG; ++q) {
        dcG += xRe[q][0] * gRe[q][0];
        nyquistG += xIm[q][0] * gIm[q][0];
    }
    const long bins = static_cast<long>(half);
    for (long k = mulSumTwoKernel(xRe, xIm, hRe, hIm, count, gRe, gIm, countG, accRe, accIm, bccRe, bccIm, bins);
         k < bins; ++k) {
        float r = 0.0f, i = 0.0f, s = 0.0f, j = 0.0f;
        // The tail follows the kernel's rule: partitions below count feed both responses, the
        // later ones only the second. Each sum takes its partitions in rising q, which matters
        // because float addition depends on order.
        for (int q = 0; q < countG; ++q) {
            const float a = xRe[q][k], b = xIm[q][k];
            if (q < count) {
                const float c = hRe[q][k], d = hIm[q][k];
                r += a * c - b * d;
                i += a * d + b * c;
            }
            const float e = gRe[q][k], f = gIm[q][k];
            s += a * e - b * f;
            j += a * f + b * e;
        }
        accRe[k] = r;
        accIm[k] = i;
        bccRe[k] = s;
        bccIm[k] = j;
    }
    // Each response gets its own pair of bin 0 values, replacing the complex products stored
    // there.
    accRe[0] = dc;
    accIm[0] = nyquist;
    bccRe[0] = dcG;
    bccIm[0] = nyquistG;
}

void packed_mul_sum_two_by_two(const float* const* xRe, const float* const* xIm, const float* const* yRe,
                               const float* const* yIm, const float* const* hRe, const float* const* hIm, int count,
                               const float* const* gRe, const float* const* gIm, int countG,
                               const TwoByTwoSums& out, Length half)
{
    if (half == 0)
        return;
    // Bin 0's real products, and the bins the kernel leaves, as the single
    // sum takes them.
    float dc[4] = {}, nyquist[4] = {};
    // The slots are 0 for x with h, 1 for x with g, 2 for y with h and 3 for y with g. The pointer
    // tables below use the same order, and the two must change together.
    for (int q = 0; q < countG; ++q) {
        if (q < count) {
            dc[0] += xRe[q][0] * hRe[q][0];
            nyquist[0] += xIm[q][0] * hIm[q][0];
            dc[2] += yRe[q][0] * hRe[q][0];
            nyquist[2] += yIm[q][0] * hIm[q][0];
        }
        dc[1] += xRe[q][0] * gRe[q][0];
        nyquist[1] += xIm[q][0] * gIm[q][0];
        dc[3] += yRe[q][0] * gRe[q][0];
        nyquist[3] += yIm[q][0] * gIm[q][0];
    }
    float* const re[4] = {out.xhRe, out.xgRe, out.yhRe, out.ygRe};
    float* const im[4] = {out.xhIm, out.xgIm, out.yhIm, out.ygIm};
    const long bins = static_cast<long>(half);
    for (long k = mulSumTwoByTwoKernel(xRe, xIm, yRe, yIm, hRe, hIm, count, gRe, gIm, countG, out, bins); k < bins;
         ++k) {
        float r[4] = {}, i[4] = {};
        for (int q = 0; q < countG; ++q) {
            const float* const inRe[2] = {xRe[q], yRe[q]};
            const float* const inIm[2] = {xIm[q], yIm[q]};
            // Here c picks the input, 0 for x and 1 for y, and the slot follows from it: 2 * c for
            // the first response and 2 * c + 1 for the second, so y with g lands in slot 3.
            for (int c = 0; c < 2; ++c) {
                const float a = inRe[c][k], b = inIm[c][k];
                if (q < count) {
                    const float hr = hRe[q][k], hi = hIm[q][k];
                    r[2 * c] += a * hr - b * hi;
                    i[2 * c] += a * hi + b * hr;
                }
                const float gr = gRe[q][k], gi = gIm[q][k];
                r[2 * c + 1] += a * gr - b * gi;
                i[2 * c + 1] += a * gi + b * gr;
            }
        }
        // Results are stored only after all partitions of bin k have been read, as the kernel does
        // for its groups.
        for (int s = 0; s < 4; ++s) {
            re[s][k] = r[s];
            im[s][k] = i[s];
        }
    }
    // Last of all, the four pairs of real products replace what the complex path wrote to bin 0 of
    // each output.
    for (int s = 0; s < 4; ++s) {
        re[s][0] = dc[s];
        im[s][0] = nyquist[s];
    }
}

void deal_reversed(const float* s, Length factor, float* rows, Length stride, Length used)
{
    const long k = static_cast<long>(factor);
    const long size = static_cast<long>(stride);
    long t = dealKernel(s, k, rows, size, static_cast<long>(used));
    // The stream pointer skips the groups already dealt: with factor 4 and t = 8 it moves on by 32
    // values. A group 10 11 12 13 then puts 13, 12, 11 and 10 at place t of rows 0 to 3. Rows
    // start stride values apart, so stride must be at least used or they would overlap.
    for (s += k * t; t < static_cast<long>(used); ++t, s += k)
        for (long r = 0; r < k; ++r)
            rows[r * size + t] = s[k - 1 - r];
}

} // namespace vdsp

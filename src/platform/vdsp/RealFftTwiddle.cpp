/*
 * Converts between the spectrum of an M-point complex FFT and the packed spectrum of a real frame
 * of 2M samples. Two fused passes go further: one ends in bin powers, the other multiplies by
 * filter bins and returns straight to a complex spectrum. A full pass does bin 0 by itself, hands
 * the bins from 1 on to a kernel picked for the instruction set, and finishes in scalar code from
 * the bin the kernel returns up to M / 2. The cosine and sine arrays must come from fillTable with
 * the same m. Outputs must not overlap inputs, because a kernel may read and compute some bins
 * twice.
 */
#include "platform/vdsp/RealFftTwiddle.h"

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"
#include "platform/vdsp/Zip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vdsp::twiddle {

namespace {

using platform::Isa;

// One bin pair of each pass in scalar form; the kernels below do the same
// operations lane by lane.
inline void forwardPair(const float* z, float c, float s, float* re, float* im, long k, long j)
{
    const float zr = z[2 * k], zi = z[2 * k + 1];
    const float mr = z[2 * j], mi = z[2 * j + 1];
    const float er = zr + mr, ei = zi - mi, odr = zr - mr, odi = zi + mi;
    // (er, ei) is A + B and (odr, odi) is A - B. Multiplying the latter by -i (c - i s) gives the
    // real part c odi - s odr and the imaginary part -(c odr + s odi), which is why t1 is added
    // and t2 subtracted below.
    const float t1 = c * odi - s * odr;
    const float t2 = c * odr + s * odi;
    re[k] = er + t1;
    im[k] = ei - t2;
    // Example with M = 2 and the frame 1, 2, 3, 4: Z[1] = -2 - 2i, c = 0, s = 1, so er = -4, t1 =
    // 0, t2 = -4 and bin 1 becomes (-4, 4), twice X[1] = -2 + 2i. Here k = j, so these last two
    // writes land on the same bin as the first two.
    re[j] = er - t1;
    im[j] = -ei - t2;
}

// 2 (0.5 sqrt(re^2 + im^2))^2, each step rounded.
inline float packedPower(float re, float im)
{
    // A bin (6, 8) gives the root 10, the magnitude 5 and the power 50. Shortening this to half
    // the sum of squares could round differently, and the scalar bins would then no longer match
    // those of the register code.
    const float magnitude = std::sqrt(re * re + im * im) * 0.5f;
    return 2.0f * (magnitude * magnitude);
}

// forwardPair's bins as powers; at k = j the second pair of values stays.
inline void forwardPowerPair(const float* z, float c, float s, float* bins, long k, long j)
{
    const float zr = z[2 * k], zi = z[2 * k + 1];
    const float mr = z[2 * j], mi = z[2 * j + 1];
    const float er = zr + mr, ei = zi - mi, odr = zr - mr, odi = zi + mi;
    const float t1 = c * odi - s * odr;
    const float t2 = c * odr + s * odi;
    bins[2 * k] = packedPower(er + t1, ei - t2);
    bins[2 * k + 1] = 0.0f;
    bins[2 * j] = packedPower(er - t1, -ei - t2);
    bins[2 * j + 1] = 0.0f;
}

// Undoes forwardPair up to a factor of 4: Z[k] is P[k] + conj(P[j]) plus i (c + i s) times their
// difference. The bin (-4, 4) at k = j = 1 with c = 0, s = 1 gives er = -8, u = 0, v = -8 and so
// (-8, -8), four times the original -2 - 2i.
inline void inversePair(const float* re, const float* im, float c, float s, float* z, long k, long j)
{
    const float pr = re[k], pi = im[k];
    const float qr = re[j], qi = im[j];
    const float er = pr + qr, ei = pi - qi, dr = pr - qr, di = pi + qi;
    const float u = dr * s + di * c;
    const float v = dr * c - di * s;
    z[2 * k] = er - u;
    z[2 * k + 1] = ei + v;
    z[2 * j] = er + u;
    z[2 * j + 1] = -ei + v;
}

// A packed bin's value accumulated over the spectra, as packed_mul_sum sums
// it: from zero, one complex product per spectrum.
struct Bin {
    float re = 0.0f;
    float im = 0.0f;
    void add(float a, float b, float c, float d)
    {
        // The two products are combined first and the result then joins the running sum.
        // filterStep groups its terms the same way; adding the products one after the other would
        // round differently.
        re += a * c - b * d;
        im += a * d + b * c;
    }
};

// filter's bins k and j = M - k; k = j at M / 2, where each pass's second
// write is the one that stays.
inline void filterPair(const float* const* z, const float* const* hRe, const float* const* hIm, int count, float c,
                       float s, float* out, long k, long j)
{
    Bin sk, sj;
    for (int q = 0; q < count; ++q) {
        const float* x = z[q];
        const float zr = x[2 * k], zi = x[2 * k + 1];
        const float mr = x[2 * j], mi = x[2 * j + 1];
        const float er = zr + mr, ei = zi - mi, odr = zr - mr, odi = zi + mi;
        const float t1 = c * odi - s * odr;
        const float t2 = c * odr + s * odi;
        // At k = j the two formulas agree in value but can differ in the sign of a zero. The
        // separate forward pass leaves the second one in the array, so just that one is
        // accumulated here and copied to sk after the loop.
        if (k != j)
            sk.add(er + t1, ei - t2, hRe[q][k], hIm[q][k]);
        sj.add(er - t1, -ei - t2, hRe[q][j], hIm[q][j]);
    }
    if (k == j)
        sk = sj;
    // From here on the steps are inversePair's, with the sums sk and sj in place of the packed
    // bins k and j.
    const float er = sk.re + sj.re, ei = sk.im - sj.im, dr = sk.re - sj.re, di = sk.im + sj.im;
    const float u = dr * s + di * c;
    const float v = dr * c - di * s;
    out[2 * k] = er - u;
    out[2 * k + 1] = ei + v;
    out[2 * j] = er + u;
    out[2 * j + 1] = -ei + v;
}

// The register type and lane count of one instruction set, with the shuffles that split
// interleaved pairs into real and imaginary registers, turn mirrored bins around and interleave
// the results again. Shuffle indices have to be constants, so each width is spelled out; the last
// branch serves 16 lanes.
template <Isa isa>
struct Lanes {
    using V = platform::FloatsOf<isa>;
    static constexpr int n = platform::lanesOf(isa);

    [[gnu::always_inline]] static V load(const float* p) { return platform::loadFloats<isa>(p); }
    [[gnu::always_inline]] static void store(float* p, V v) { platform::storeFloats<isa>(p, v); }

    // The real parts of two registers of pairs: with four lanes, (r0, i0, r1, i1) and (r2, i2, r3,
    // i3) give (r0, r1, r2, r3). Indices from n upwards pick from b.
    [[gnu::always_inline]] static V even(V a, V b)
    {
        if constexpr (n == 4)
            return __builtin_shufflevector(a, b, 0, 2, 4, 6);
        else if constexpr (n == 8)
            return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        else
            return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    }
    // The imaginary parts of the same two registers, in the same lane order as even.
    [[gnu::always_inline]] static V odd(V a, V b)
    {
        if constexpr (n == 4)
            return __builtin_shufflevector(a, b, 1, 3, 5, 7);
        else if constexpr (n == 8)
            return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        else
            return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    }
    // Mirrored bins rise in memory while their partners M - k fall. Turning the register around
    // puts bin M - k - l into lane l, beside bin k + l.
    [[gnu::always_inline]] static V reverse(V a)
    {
        if constexpr (n == 4)
            return __builtin_shufflevector(a, a, 3, 2, 1, 0);
        else if constexpr (n == 8)
            return __builtin_shufflevector(a, a, 7, 6, 5, 4, 3, 2, 1, 0);
        else
            return __builtin_shufflevector(a, a, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    }
    // The first and second halves of the pairs (r0, i0, r1, i1, ...).
    [[gnu::always_inline]] static V low(V r, V i) { return Zip<n>::low(r, i); }
    [[gnu::always_inline]] static V high(V r, V i) { return Zip<n>::high(r, i); }
};

// The forward butterfly of bins k .. k + n - 1 and their mirrors j .. j + n - 1
// (mirrored lane order): bin k is (er + t1, ei - t2), its mirror
// (er - t1, -ei - t2).
template <Isa isa>
struct ForwardButterfly {
    using L = Lanes<isa>;
    using V = typename L::V;

    // Reads 2n floats from each end of the spectrum, so z must hold the pairs k .. k + n - 1 and j
    // .. j + n - 1. The mirrors are turned into the order of k on loading, which lets one register
    // of twiddles serve both sides.
    [[gnu::always_inline]] ForwardButterfly(const float* z, const float* cosine, const float* sine, long k, long j)
    {
        const V a0 = L::load(z + 2 * k), a1 = L::load(z + 2 * k + L::n);
        const V b0 = L::load(z + 2 * j), b1 = L::load(z + 2 * j + L::n);
        const V zr = L::even(a0, a1), zi = L::odd(a0, a1);
        const V mr = L::reverse(L::even(b0, b1)), mi = L::reverse(L::odd(b0, b1));
        const V c = L::load(cosine + k), s = L::load(sine + k);
        const V odr = zr - mr, odi = zi + mi;
        er = zr + mr;
        ei = zi - mi;
        t1 = c * odi - s * odr;
        t2 = c * odr + s * odi;
    }

    // The steps unpack these by position with structured bindings, so reordering the declarations
    // would silently swap sums and twiddled terms.
    V er, ei, t1, t2;
};

// One register of bins k .. k + n - 1 with their mirrors, all below M / 2.
template <Isa isa>
[[gnu::always_inline]] inline void forwardStep(const float* z, const float* cosine, const float* sine, float* re,
                                               float* im, long m, long k)
{
    using L = Lanes<isa>;
    // The lowest mirrored bin of the register, the partner of its last lane. With M = 32, n = 8
    // and k = 1, j is 24: bins 1 .. 8 pair with 31 .. 24.
    const long j = m - k - (L::n - 1);
    const auto [er, ei, t1, t2] = ForwardButterfly<isa>(z, cosine, sine, k, j);
    L::store(re + k, er + t1);
    L::store(im + k, ei - t2);
    // The mirror values are still in the order of k, so they are turned back before being stored
    // at rising addresses.
    L::store(re + j, L::reverse(er - t1));
    L::store(im + j, L::reverse(-ei - t2));
}

// forwardStep's bins as powers, interleaved with zeros.
template <Isa isa>
[[gnu::always_inline]] inline void forwardPowerStep(const float* z, const float* cosine, const float* sine,
                                                    float* bins, long m, long k)
{
    using L = Lanes<isa>;
    using V = typename L::V;
    const long j = m - k - (L::n - 1);
    const auto [er, ei, t1, t2] = ForwardButterfly<isa>(z, cosine, sine, k, j);
    // packedPower lane by lane, with the same sequence of roundings, so that a bin gets the same
    // float whether a register or the scalar loop computes it.
    const auto power = [](V re, V im) {
        V sum = re * re + im * im;
        platform::LaneOps<isa>::squareRoot(sum);
        const V magnitude = sum * 0.5f;
        return 2.0f * (magnitude * magnitude);
    };
    const V pk = power(er + t1, ei - t2);
    // Reversed before the interleaving, not after: turning around finished pairs would put the
    // zeros ahead of the powers.
    const V pj = L::reverse(power(er - t1, -ei - t2));
    const V zero = {};
    L::store(bins + 2 * k, L::low(pk, zero));
    L::store(bins + 2 * k + L::n, L::high(pk, zero));
    L::store(bins + 2 * j, L::low(pj, zero));
    L::store(bins + 2 * j + L::n, L::high(pj, zero));
}

// inversePair for a register of bins k .. k + n - 1 and their mirrors. All four input registers
// are loaded before anything is stored, and the results go out as interleaved pairs at both ends
// of z.
template <Isa isa>
[[gnu::always_inline]] inline void inverseStep(const float* re, const float* im, const float* cosine,
                                               const float* sine, float* z, long m, long k)
{
    using L = Lanes<isa>;
    using V = typename L::V;
    const long j = m - k - (L::n - 1);
    const V pr = L::load(re + k), pi = L::load(im + k);
    const V qr = L::reverse(L::load(re + j)), qi = L::reverse(L::load(im + j));
    const V c = L::load(cosine + k), s = L::load(sine + k);
    const V er = pr + qr, ei = pi - qi, dr = pr - qr, di = pi + qi;
    const V u = dr * s + di * c;
    const V v = dr * c - di * s;
    const V zr = er - u, zi = ei + v;
    const V mr = L::reverse(er + u), mi = L::reverse(-ei + v);
    L::store(z + 2 * k, L::low(zr, zi));
    L::store(z + 2 * k + L::n, L::high(zr, zi));
    L::store(z + 2 * j, L::low(mr, mi));
    L::store(z + 2 * j + L::n, L::high(mr, mi));
}

// filter's bins k .. k + n - 1 and their mirrors, all below M / 2: the forward
// step's values of each spectrum, mirrors in the lanes of their bins k, times
// the taps, summed, and the inverse step on the sums.
template <Isa isa>
[[gnu::always_inline]] inline void filterStep(const float* const* z, const float* const* hRe,
                                              const float* const* hIm, int count, const float* cosine,
                                              const float* sine, float* out, long m, long k)
{
    using L = Lanes<isa>;
    using V = typename L::V;
    const long j = m - k - (L::n - 1);
    // The twiddles depend on k alone, so one load serves all count spectra as well as the inverse
    // step after the loop.
    const V c = L::load(cosine + k), s = L::load(sine + k);
    V kr = {}, ki = {}, jr = {}, ji = {};
    for (int q = 0; q < count; ++q) {
        const float* x = z[q];
        const V a0 = L::load(x + 2 * k), a1 = L::load(x + 2 * k + L::n);
        const V b0 = L::load(x + 2 * j), b1 = L::load(x + 2 * j + L::n);
        const V zr = L::even(a0, a1), zi = L::odd(a0, a1);
        const V mr = L::reverse(L::even(b0, b1)), mi = L::reverse(L::odd(b0, b1));
        const V er = zr + mr, ei = zi - mi, odr = zr - mr, odi = zi + mi;
        const V t1 = c * odi - s * odr;
        const V t2 = c * odr + s * odi;
        const V xr = er + t1, xi = ei - t2, yr = er - t1, yi = -ei - t2;
        const V hr = L::load(hRe[q] + k), hi = L::load(hIm[q] + k);
        // The mirror's taps are turned around to match yr and yi, which stay in the order of k.
        // The sums jr and ji can then go into the inverse step without another shuffle.
        const V gr = L::reverse(L::load(hRe[q] + j)), gi = L::reverse(L::load(hIm[q] + j));
        kr += xr * hr - xi * hi;
        ki += xr * hi + xi * hr;
        jr += yr * gr - yi * gi;
        ji += yr * gi + yi * gr;
    }
    // The inverse step on the summed products; its mirror half is put back into memory order just
    // before it is stored.
    const V er = kr + jr, ei = ki - ji, dr = kr - jr, di = ki + ji;
    const V u = dr * s + di * c;
    const V v = dr * c - di * s;
    const V zr = er - u, zi = ei + v;
    const V mr = L::reverse(er + u), mi = L::reverse(-ei + v);
    L::store(out + 2 * k, L::low(zr, zi));
    L::store(out + 2 * k + L::n, L::high(zr, zi));
    L::store(out + 2 * j, L::low(mr, mi));
    L::store(out + 2 * j + L::n, L::high(mr, mi));
}

// Every bin from 1 up to below M / 2 in whole registers, the last of them
// overlapping the one before where the bins do not fill it (each bin's
// floats depend on that bin alone, so a bin done twice comes out the same);
// returns the first bin not done.
template <Isa isa>
[[gnu::always_inline]] inline long forwardBody(const float* z, const float* cosine, const float* sine, float* re,
                                               float* im, long m)
{
    constexpr long n = platform::lanesOf(isa);
    long k = 1;
    // Stopping below M / 2 keeps a register's bins apart from its mirrors. With M = 32 and eight
    // lanes this loop does bins 1 .. 8 and stops at k = 9, since 9 + 8 exceeds 16.
    for (; k + n <= m / 2; k += n)
        forwardStep<isa>(z, cosine, sine, re, im, m, k);
    // In that example the overlapping step starts at 16 - 8 = 8 and covers bins 8 .. 15. The lower
    // bound of 1 keeps out bin 0, whose packing is different and whose mirror would be index M,
    // past the end of re and im. With 16 lanes 16 - 16 = 0 fails the test, and all the bins fall
    // to the scalar loop.
    if (k < m / 2 && m / 2 - n >= 1) {
        forwardStep<isa>(z, cosine, sine, re, im, m, m / 2 - n);
        k = m / 2;
    }
    return k;
}

// Walks the bins as forwardBody does, overlapping last register included, but writes powers. That
// register reads z again for bins already written, so bins must not share memory with z.
template <Isa isa>
[[gnu::always_inline]] inline long forwardPowerBody(const float* z, const float* cosine, const float* sine,
                                                    float* bins, long m)
{
    constexpr long n = platform::lanesOf(isa);
    long k = 1;
    for (; k + n <= m / 2; k += n)
        forwardPowerStep<isa>(z, cosine, sine, bins, m, k);
    if (k < m / 2 && m / 2 - n >= 1) {
        forwardPowerStep<isa>(z, cosine, sine, bins, m, m / 2 - n);
        k = m / 2;
    }
    return k;
}

// The inverse's pairs first .. end - 1 (end at most M / 2) as forwardBody
// does its bins; returns the first pair not done.
template <Isa isa>
[[gnu::always_inline]] inline long inverseBody(const float* re, const float* im, const float* cosine,
                                               const float* sine, float* z, long m, long first, long end)
{
    constexpr long n = platform::lanesOf(isa);
    long k = first;
    for (; k + n <= end; k += n)
        inverseStep<isa>(re, im, cosine, sine, z, m, k);
    // The overlapping register may reach back only as far as first, since the pairs before it have
    // to stay untouched. With first = 1, end = 5 and eight lanes neither step fits, and the caller
    // does pairs 1 .. 4 one at a time.
    if (k < end && end - n >= first) {
        inverseStep<isa>(re, im, cosine, sine, z, m, end - n);
        k = end;
    }
    return k;
}

// The same walk for the fused convolution pass. A repeated bin starts its sums from zero again and
// overwrites its earlier result, so it is not accumulated twice; that holds only while out is
// apart from the input spectra.
template <Isa isa>
[[gnu::always_inline]] inline long filterBody(const float* const* z, const float* const* hRe,
                                              const float* const* hIm, int count, const float* cosine,
                                              const float* sine, float* out, long m)
{
    constexpr long n = platform::lanesOf(isa);
    long k = 1;
    for (; k + n <= m / 2; k += n)
        filterStep<isa>(z, hRe, hIm, count, cosine, sine, out, m, k);
    if (k < m / 2 && m / 2 - n >= 1) {
        filterStep<isa>(z, hRe, hIm, count, cosine, sine, out, m, m / 2 - n);
        k = m / 2;
    }
    return k;
}

using ForwardFn = long(const float*, const float*, const float*, float*, float*, long);
using InverseFn = long(const float*, const float*, const float*, const float*, float*, long, long, long);

long forwardBaseline(const float* z, const float* c, const float* s, float* re, float* im, long m)
{
    return forwardBody<Isa::Baseline>(z, c, s, re, im, m);
}
// The target attribute covers this function alone. The body and its steps are forced inline so
// that they are compiled for the wider registers here, and this entry may run only on a processor
// that has them.
[[gnu::target("avx2")]] long forwardAvx2(const float* z, const float* c, const float* s, float* re, float* im, long m)
{
    return forwardBody<Isa::Avx2>(z, c, s, re, im, m);
}
[[gnu::target("avx512f")]] long forwardAvx512(const float* z, const float* c, const float* s, float* re, float* im,
                                              long m)
{
    return forwardBody<Isa::Avx512>(z, c, s, re, im, m);
}

long inverseBaseline(const float* re, const float* im, const float* c, const float* s, float* z, long m, long first,
                     long end)
{
    return inverseBody<Isa::Baseline>(re, im, c, s, z, m, first, end);
}
[[gnu::target("avx2")]] long inverseAvx2(const float* re, const float* im, const float* c, const float* s, float* z,
                                         long m, long first, long end)
{
    return inverseBody<Isa::Avx2>(re, im, c, s, z, m, first, end);
}
[[gnu::target("avx512f")]] long inverseAvx512(const float* re, const float* im, const float* c, const float* s,
                                              float* z, long m, long first, long end)
{
    return inverseBody<Isa::Avx512>(re, im, c, s, z, m, first, end);
}

using ForwardPowerFn = long(const float*, const float*, const float*, float*, long);

long forwardPowerBaseline(const float* z, const float* c, const float* s, float* bins, long m)
{
    return forwardPowerBody<Isa::Baseline>(z, c, s, bins, m);
}
[[gnu::target("avx2")]] long forwardPowerAvx2(const float* z, const float* c, const float* s, float* bins, long m)
{
    return forwardPowerBody<Isa::Avx2>(z, c, s, bins, m);
}
[[gnu::target("avx512f")]] long forwardPowerAvx512(const float* z, const float* c, const float* s, float* bins,
                                                   long m)
{
    return forwardPowerBody<Isa::Avx512>(z, c, s, bins, m);
}

using FilterFn = long(const float* const*, const float* const*, const float* const*, int, const float*,
                      const float*, float*, long);

long filterBaseline(const float* const* z, const float* const* hRe, const float* const* hIm, int count,
                    const float* c, const float* s, float* out, long m)
{
    return filterBody<Isa::Baseline>(z, hRe, hIm, count, c, s, out, m);
}
[[gnu::target("avx2")]] long filterAvx2(const float* const* z, const float* const* hRe, const float* const* hIm,
                                        int count, const float* c, const float* s, float* out, long m)
{
    return filterBody<Isa::Avx2>(z, hRe, hIm, count, c, s, out, m);
}
[[gnu::target("avx512f")]] long filterAvx512(const float* const* z, const float* const* hRe,
                                             const float* const* hIm, int count, const float* c, const float* s,
                                             float* out, long m)
{
    return filterBody<Isa::Avx512>(z, hRe, hIm, count, c, s, out, m);
}

// The versions are listed from the narrowest set to the widest and share one signature. They may
// return different bins: for M = 32 the 4- and 8-lane versions return 16 and the 16-lane one
// returns 1. Callers therefore have to continue from the returned value.
const platform::Kernel<ForwardFn> forwardKernel{"vdsp.fft_twiddle_forward", forwardBaseline, forwardAvx2,
                                                forwardAvx512};
const platform::Kernel<InverseFn> inverseKernel{"vdsp.fft_twiddle_inverse", inverseBaseline, inverseAvx2,
                                                inverseAvx512};
const platform::Kernel<ForwardPowerFn> forwardPowerKernel{"vdsp.fft_twiddle_forward_powers", forwardPowerBaseline,
                                                          forwardPowerAvx2, forwardPowerAvx512};
const platform::Kernel<FilterFn> filterKernel{"vdsp.fft_twiddle_filter", filterBaseline, filterAvx2, filterAvx512};

} // namespace

// Computes the angles in double precision and rounds once, when storing. For m = 1 there is a
// single entry, cosine 1 and sine 0.
void fillTable(long m, float* cosine, float* sine)
{
    const long quarter = m / 2; // N / 4
    // Each angle from the nearer axis, so the table is exact at 0 and at
    // pi / 2 and symmetric about pi / 4.
    for (long k = 0; k <= quarter; ++k) {
        // Up to pi / 4 the angle is taken directly; beyond that its distance from pi / 2 is used
        // and sine and cosine trade places. For m = 8 and k = 3 the angle is pi / 8 and cosine[3]
        // = sin(pi / 8), the same float as sine[1]. At k = 4 the angle is 0, giving exactly 0 and
        // 1, whereas the cosine of a rounded pi / 2 would leave a tiny remainder.
        const bool nearZero = 2 * k <= quarter;
        const double angle = std::numbers::pi * static_cast<double>(nearZero ? k : quarter - k) / static_cast<double>(m);
        const double c = std::cos(angle), s = std::sin(angle);
        cosine[k] = static_cast<float>(nearZero ? c : s);
        sine[k] = static_cast<float>(nearZero ? s : c);
    }
}

void forward(const float* z, const float* cosine, const float* sine, float* re, float* im, long m)
{
    // Both end bins are real and share slot 0. For the frame 1, 2, 3, 4 the complex transform has
    // Z[0] = 4 + 6i, so re[0] = 20 is twice the sum of the samples and im[0] = -4 twice their
    // alternating sum.
    re[0] = 2.0f * (z[0] + z[1]);
    im[0] = 2.0f * (z[0] - z[1]);
    // With M = 1 bin 0 is the whole spectrum.
    if (m < 2)
        return;
    long k = forwardKernel(z, cosine, sine, re, im, m);
    // The bins left over, and bin M / 2, its own mirror, one at a time.
    for (; k <= m / 2; ++k)
        forwardPair(z, cosine[k], sine[k], re, im, k, m - k);
}

void forwardPowers(const float* z, const float* cosine, const float* sine, float* bins, long m)
{
    // Slot 0 holds two real bins, not one complex one, so this yields half the sum of their
    // squares: 20 and -4 give (400 + 16) / 2 = 208, up to rounding.
    bins[0] = packedPower(2.0f * (z[0] + z[1]), 2.0f * (z[0] - z[1]));
    bins[1] = 0.0f;
    // Entry M is cleared because its power is already part of bin 0. It lies one past the M packed
    // bins, so bins needs 2M + 2 floats.
    bins[2 * m] = 0.0f;
    bins[2 * m + 1] = 0.0f;
    if (m < 2)
        return;
    long k = forwardPowerKernel(z, cosine, sine, bins, m);
    for (; k <= m / 2; ++k)
        forwardPowerPair(z, cosine[k], sine[k], bins, k, m - k);
}

void inverse(const float* re, const float* im, const float* cosine, const float* sine, float* z, long m)
{
    // Separates the two real values of slot 0 again: 20 and -4 give 16 and 24, four times the 4 +
    // 6i that the forward pass read. The other pairs carry the same factor, and the unscaled
    // backward transform adds M, which makes 2N in all.
    z[0] = re[0] + im[0];
    z[1] = re[0] - im[0];
    if (m < 2)
        return;
    inversePairs(re, im, cosine, sine, z, m, 1, m / 2);
}

void inversePairs(const float* re, const float* im, const float* cosine, const float* sine, float* z, long m,
                  long first, long last)
{
    // Clamping to M / 2 keeps a pair from being visited a second time from its mirror side.
    last = std::min(last, m / 2);
    // Bin 0 is refused because its packing does not follow the pair formula; inverse writes it
    // itself. An empty range, which includes any range when m is below 2, leaves z as it was.
    if (first < 1 || first > last)
        return;
    // Whole registers only below M / 2, where no register meets its mirrors.
    long k = inverseKernel(re, im, cosine, sine, z, m, first, std::min(last + 1, m / 2));
    for (; k <= last; ++k)
        inversePair(re, im, cosine[k], sine[k], z, k, m - k);
}

void filter(const float* const* z, const float* const* hRe, const float* const* hIm, int count,
            const float* cosine, const float* sine, float* out, long m)
{
    // Bin 0: the real DC and Nyquist values, each summed as a real product.
    float dc = 0.0f, nyquist = 0.0f;
    // The factor 2 is applied before the filter value, so the forward pass's own bin is what gets
    // multiplied. hIm[q][0] is the filter's Nyquist value, not an imaginary part, so a complex
    // product here would mix the two bins.
    for (int q = 0; q < count; ++q) {
        dc += 2.0f * (z[q][0] + z[q][1]) * hRe[q][0];
        nyquist += 2.0f * (z[q][0] - z[q][1]) * hIm[q][0];
    }
    // The inverse pass's bin 0 applied to the two sums. A count of 0 leaves both at zero.
    out[0] = dc + nyquist;
    out[1] = dc - nyquist;
    if (m < 2)
        return;
    // The scalar loop that follows always has at least bin M / 2 left to do, because the kernels
    // stop below it.
    long k = filterKernel(z, hRe, hIm, count, cosine, sine, out, m);
    for (; k <= m / 2; ++k)
        filterPair(z, hRe, hIm, count, cosine[k], sine[k], out, k, m - k);
}

} // namespace vdsp::twiddle

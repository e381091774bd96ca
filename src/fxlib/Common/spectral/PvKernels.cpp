/*
 * Provides the per-bin arithmetic of a phase vocoder: conversion between rectangular and polar
 * form, phase propagation, rescaling and envelope following. Lane holds the vector mathematics
 * once for each instruction set, and the body templates loop it over whole registers and return
 * how many elements they finished. Thin wrappers compile each body for a set, and a
 * platform::Kernel groups them. The public functions run the kernel first, then baseline
 * registers, then a padded register for the last one to three elements, passing the finished count
 * along as the offset. The scalar functions at the end use one baseline lane of the same
 * mathematics.
 */
#include "Common/spectral/PvKernels.h"

#include "platform/VectorDispatch.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

// This unit is built with -fno-math-errno (src/fxlib/Common/CMakeLists.txt),
// so the per-lane square roots below compile to the set's vector square root;
// a square root is exact in IEEE arithmetic, so every set still agrees.
namespace pv {

namespace {

using platform::Isa;

// Integer registers as wide as the float ones (4, 8 or 16 lanes of 4 bytes), so bits can be
// reinterpreted and values converted lane by lane. Another lane count fails to compile, as the
// primary template has no definition.
template <int Lanes>
struct IntVector;
template <>
struct IntVector<4> {
    using type = int __attribute__((vector_size(16)));
};
template <>
struct IntVector<8> {
    using type = int __attribute__((vector_size(32)));
};
template <>
struct IntVector<16> {
    using type = int __attribute__((vector_size(64)));
};

// Falling envelopes head for this small positive value instead of zero, which keeps a long decay
// in silence out of the slow subnormal range. An envelope that starts at zero creeps up to it.
constexpr float envelopeFloor = 0.000001f;

// The members are forced inline so that their code is generated inside the wrapper that carries
// the target attribute, with that wrapper's instructions.
template <Isa isa>
struct Lane {
    using V = platform::FloatsOf<isa>;
    using I = typename IntVector<platform::lanesOf(isa)>::type;
    static constexpr int lanes = platform::lanesOf(isa);

    static constexpr float pi = 3.14159274f;
    static constexpr float twoPi = 6.28318548f;
    static constexpr float invTwoPi = 0.159154937f;
    static constexpr float halfPi = 1.57079637f;
    static constexpr float quarterPi = 0.785398163f;
    static constexpr float tanEighthPi = 0.414213562f;
    // Adding and removing 1.5 * 2^23 rounds to the nearest integer.
    static constexpr float roundingShift = 12582912.0f;
    // Converts radians to quarter turns, the unit in which sincos reduces its argument.
    static constexpr float twoOverPi = 0.636619772f;
    // pi / 2 in three parts; the first two have few enough bits that their
    // products with a small integer are exact.
    static constexpr float halfPiHigh = 1.5703125f;
    static constexpr float halfPiMid = 4.837512969970703125e-4f;
    static constexpr float halfPiLow = 7.54978995489188216e-8f;

    // Copying through memcpy puts no alignment demand on the pointer and respects the aliasing
    // rules; it compiles to a plain unaligned load.
    [[gnu::always_inline]] static V load(const float* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(float* p, V v) { std::memcpy(p, &v, sizeof v); }

    [[gnu::always_inline]] static V abs(V v) { return reinterpret_cast<V>(reinterpret_cast<I>(v) & 0x7fffffff); }

    // |a| with the sign of s.
    [[gnu::always_inline]] static V withSignOf(V a, V s)
    {
        return reinterpret_cast<V>((reinterpret_cast<I>(a) & 0x7fffffff) |
                                   (reinterpret_cast<I>(s) & static_cast<int>(0x80000000u)));
    }

    // Wraps an angle to the range from -pi to pi by shifting it up by pi, removing whole turns and
    // shifting back. For x = 4, y is 7.1416, one whole turn leaves 0.8584, and the result is
    // -2.2832. The number of turns must fit an int, and accuracy fades as x grows, because floats
    // get coarser.
    [[gnu::always_inline]] static V principal(V x)
    {
        V y = x + pi;
        const I whole = __builtin_convertvector(y * invTwoPi, I);
        y = y - __builtin_convertvector(whole, V) * twoPi;
        // The conversion truncates toward zero, so a negative y keeps a negative remainder and
        // needs one more turn. For x = -4, y is -0.8584 with no whole turn, becomes 5.4248 here
        // and ends as 2.2832.
        y = y < 0.0f ? y + twoPi : y;
        return y - pi;
    }

    // Octant reduction to |z| <= tan(pi / 8) and the odd polynomial of the
    // classic single-precision arctangent there.
    [[gnu::always_inline]] static V atan2(V y, V x)
    {
        // Works on absolute values, so that the angle is first found within one octant; the
        // quadrant is restored at the end from the signs of x and y.
        const V ax = abs(x);
        const V ay = abs(y);
        const auto yLarger = ay > ax;
        const V larger = yLarger ? ay : ax;
        const V smaller = yLarger ? ax : ay;
        // Above tan(pi / 8) the ratio t = smaller / larger becomes
        // (t - 1) / (t + 1), taken as one division. 0 / 0 at the origin gives
        // NaN in that lane; the angle there is 0.
        const auto reduced = smaller > larger * tanEighthPi;
        // For y = 2 and x = -1, smaller is 1 and larger 2; 1 exceeds 0.828, so the division is -1
        // / 3 and the polynomial gives about -0.3217.
        const V numerator = reduced ? smaller - larger : smaller;
        const V denominator = reduced ? smaller + larger : larger;
        const V z = larger > 0.0f ? numerator / denominator : V{} + 0.0f;
        const V z2 = z * z;
        const V p = (((0.0805374449538f * z2 - 0.138776856032f) * z2 + 0.199777106478f) * z2 - 0.333329491539f) *
                        z2 * z +
                    z;
        // The foldings are undone in reverse order, innermost first. Continuing the example,
        // adding pi / 4 gives 0.4636, the swap of x and y gives 1.1071, and the negative x gives
        // 2.0344; y is positive, so that stays. An x of negative zero is not below zero and counts
        // as positive.
        V a = reduced ? p + quarterPi : p;
        a = yLarger ? halfPi - a : a;
        a = x < 0.0f ? pi - a : a;
        return withSignOf(a, y);
    }

    // Reduces x to a remainder r within about pi / 4 of zero plus j quarter turns, evaluates both
    // polynomials on r, then uses j to decide which is the sine and which signs apply. For x = 2,
    // j is 1 and r is 0.4292, so the sine is cos(r) = 0.9093 and the cosine is -sin(r) = -0.4161.
    [[gnu::always_inline]] static void sincos(V x, V& sine, V& cosine)
    {
        // The rounding works only while the sum stays between 2^23 and 2^24, where floats are one
        // apart, so the number of quarter turns must stay below 2^22 in size. The two steps must
        // not be merged by relaxed float optimisation, which would cancel them.
        const V j = (x * twoOverPi + roundingShift) - roundingShift;
        // The largest part goes first: it cancels most of x, and the smaller parts then restore
        // the digits that a single rounded pi / 2 would lose.
        const V r = ((x - j * halfPiHigh) - j * halfPiMid) - j * halfPiLow;
        const V z = r * r;
        const V s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
        const V c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                    0.5f * z + 1.0f;
        // Only the two lowest bits matter, and two's complement makes them right for negative
        // counts too: j = -1 swaps the pair and negates the sine but not the cosine.
        const I quadrant = __builtin_convertvector(j, I);
        const auto swap = (quadrant & 1) != 0;
        const auto sineNegative = (quadrant & 2) != 0;
        const auto cosineNegative = ((quadrant + 1) & 2) != 0;
        const V sw = swap ? c : s;
        const V cw = swap ? s : c;
        sine = sineNegative ? -sw : sw;
        cosine = cosineNegative ? -cw : cw;
    }

    [[gnu::always_inline]] static V sqrt(V v)
    {
        V r;
        for (int j = 0; j < lanes; ++j)
            r[j] = std::sqrt(v[j]);
        return r;
    }
};

template <Isa isa>
[[gnu::always_inline]] inline int envelopeBody(const float* magnitude, float* envelope, int bins, float attack,
                                               float decay)
{
    using L = Lane<isa>;
    using V = typename L::V;
    int k = 0;
    // Stops before a register would reach past the end, so the returned k is a multiple of the
    // lane count and up to one register less one element stays for the caller.
    for (; k + L::lanes <= bins; k += L::lanes) {
        const V m = L::load(magnitude + k);
        const V e = L::load(envelope + k);
        const V rising = e + (m - e) * attack;
        const V falling = e + (envelopeFloor - e) * decay;
        L::store(envelope + k, m > e ? rising : falling);
    }
    return k;
}

template <Isa isa>
[[gnu::always_inline]] inline int cosinesBody(const float* phase, float* out, int count)
{
    using L = Lane<isa>;
    using V = typename L::V;
    int k = 0;
    for (; k + L::lanes <= count; k += L::lanes) {
        V s, c;
        L::sincos(L::load(phase + k), s, c);
        L::store(out + k, c);
    }
    return k;
}

// Each kernel runs whole registers of its set; a tail shorter than one
// register goes through the baseline lanes with the same arithmetic.
template <Isa isa>
[[gnu::always_inline]] inline int polarBody(const float* re, const float* im, float* magnitude, float* phase, int bins)
{
    using L = Lane<isa>;
    // Both inputs of a register are loaded before anything is stored, so the outputs may replace
    // the inputs at the same positions.
    int k = 0;
    for (; k + L::lanes <= bins; k += L::lanes) {
        const typename L::V a = L::load(re + k);
        const typename L::V b = L::load(im + k);
        // The half is undone by the factor 2 in rectBody, so polar followed by rect returns the
        // original bins apart from rounding. The squares overflow for very large inputs, which
        // makes the magnitude infinite.
        L::store(magnitude + k, L::sqrt(a * a + b * b) * 0.5f);
        L::store(phase + k, L::atan2(b, a));
    }
    return k;
}

// Keeps polarBody's formula and its half, so both give magnitudes on the same scale, but skips the
// arctangent.
template <Isa isa>
[[gnu::always_inline]] inline int magnitudesBody(const float* re, const float* im, float* magnitude, int bins)
{
    using L = Lane<isa>;
    int k = 0;
    for (; k + L::lanes <= bins; k += L::lanes) {
        const typename L::V a = L::load(re + k);
        const typename L::V b = L::load(im + k);
        L::store(magnitude + k, L::sqrt(a * a + b * b) * 0.5f);
    }
    return k;
}

template <Isa isa>
[[gnu::always_inline]] inline int propagateBody(const float* previous, const float* current, const float* expected,
                                                float* synthesis, int bins, float invOmega, float binHz,
                                                float hopSeconds, int firstBin = 0)
{
    using L = Lane<isa>;
    using V = typename L::V;
    // Lane numbers 0, 1, 2 and so on; adding firstBin + k gives each lane its absolute bin number.
    V index;
    for (int j = 0; j < L::lanes; ++j)
        index[j] = static_cast<float>(j);
    int k = 0;
    for (; k + L::lanes <= bins; k += L::lanes) {
        const V d = L::principal((L::load(current + k) - L::load(previous + k)) - L::load(expected + k));
        const V frequency = ((index + static_cast<float>(firstBin + k)) + d * invOmega) * binHz;
        const V advance = frequency * hopSeconds * L::twoPi;
        // Wrapping after each step keeps the accumulated phase small; left to grow, it would lose
        // float precision and leave the range principal can handle.
        L::store(synthesis + k, L::principal(L::load(synthesis + k) + advance));
    }
    return k;
}

template <Isa isa>
[[gnu::always_inline]] inline int rectBody(const float* magnitude, const float* phase, float* re, float* im, int bins)
{
    using L = Lane<isa>;
    using V = typename L::V;
    int k = 0;
    for (; k + L::lanes <= bins; k += L::lanes) {
        V s, c;
        L::sincos(L::load(phase + k), s, c);
        const V packed = L::load(magnitude + k) * 2.0f;
        L::store(re + k, packed * c);
        L::store(im + k, packed * s);
    }
    return k;
}

// Gives each bin the new magnitude target while keeping its phase, in place in re and im.
// magnitude must be half the length of (re, im), as polar delivers it. For re = 3, im = 4 and
// magnitude 2.5, the quotients are 1.2 and 1.6, and a target of 5 gives 6 and 8.
template <Isa isa>
[[gnu::always_inline]] inline int rescaleBody(const float* magnitude, const float* target, float* re, float* im,
                                              int bins)
{
    using L = Lane<isa>;
    using V = typename L::V;
    int k = 0;
    for (; k + L::lanes <= bins; k += L::lanes) {
        const V m = L::load(magnitude + k);
        const V t = L::load(target + k);
        const auto sounding = m > 0.0f;
        // re / m and im / m are 2 cos and 2 sin of the bin's phase: bounded
        // by 2 however small the bin, where a gain t / m could overflow. The
        // lanes without magnitude divide by one and are replaced.
        const V divisor = sounding ? m : V{} + 1.0f;
        const V c = L::load(re + k) / divisor;
        const V s = L::load(im + k) / divisor;
        // A bin without magnitude has no phase to keep, so it gets phase zero: twice the target in
        // the real part and nothing in the imaginary part.
        L::store(re + k, sounding ? t * c : t * 2.0f);
        L::store(im + k, sounding ? t * s : V{} + 0.0f);
    }
    return k;
}

using PolarFn = int(const float*, const float*, float*, float*, int);
using MagnitudesFn = int(const float*, const float*, float*, int);
using PropagateFn = int(const float*, const float*, const float*, float*, int, float, float, float);
using RectFn = int(const float*, const float*, float*, float*, int);

int polarBaseline(const float* re, const float* im, float* m, float* p, int n)
{
    return polarBody<Isa::Baseline>(re, im, m, p, n);
}
// May run only on a processor with this set. The attribute applies to this function alone, so the
// rest of the unit still runs on baseline machines.
[[gnu::target("avx2")]] int polarAvx2(const float* re, const float* im, float* m, float* p, int n)
{
    return polarBody<Isa::Avx2>(re, im, m, p, n);
}
[[gnu::target("avx512f")]] int polarAvx512(const float* re, const float* im, float* m, float* p, int n)
{
    return polarBody<Isa::Avx512>(re, im, m, p, n);
}

int magnitudesBaseline(const float* re, const float* im, float* m, int n)
{
    return magnitudesBody<Isa::Baseline>(re, im, m, n);
}
[[gnu::target("avx2")]] int magnitudesAvx2(const float* re, const float* im, float* m, int n)
{
    return magnitudesBody<Isa::Avx2>(re, im, m, n);
}
[[gnu::target("avx512f")]] int magnitudesAvx512(const float* re, const float* im, float* m, int n)
{
    return magnitudesBody<Isa::Avx512>(re, im, m, n);
}

// Leaves firstBin at 0, so it suits only arrays that begin at bin 0; propagate therefore calls the
// body itself for its remainder.
int propagateBaseline(const float* a, const float* b, const float* e, float* s, int n, float w, float hz, float t)
{
    return propagateBody<Isa::Baseline>(a, b, e, s, n, w, hz, t);
}
[[gnu::target("avx2")]] int propagateAvx2(const float* a, const float* b, const float* e, float* s, int n, float w,
                                          float hz, float t)
{
    return propagateBody<Isa::Avx2>(a, b, e, s, n, w, hz, t);
}
[[gnu::target("avx512f")]] int propagateAvx512(const float* a, const float* b, const float* e, float* s, int n,
                                               float w, float hz, float t)
{
    return propagateBody<Isa::Avx512>(a, b, e, s, n, w, hz, t);
}

int rectBaseline(const float* m, const float* p, float* re, float* im, int n)
{
    return rectBody<Isa::Baseline>(m, p, re, im, n);
}
[[gnu::target("avx2")]] int rectAvx2(const float* m, const float* p, float* re, float* im, int n)
{
    return rectBody<Isa::Avx2>(m, p, re, im, n);
}
[[gnu::target("avx512f")]] int rectAvx512(const float* m, const float* p, float* re, float* im, int n)
{
    return rectBody<Isa::Avx512>(m, p, re, im, n);
}

using RescaleFn = int(const float*, const float*, float*, float*, int);

int rescaleBaseline(const float* m, const float* t, float* re, float* im, int n)
{
    return rescaleBody<Isa::Baseline>(m, t, re, im, n);
}
[[gnu::target("avx2")]] int rescaleAvx2(const float* m, const float* t, float* re, float* im, int n)
{
    return rescaleBody<Isa::Avx2>(m, t, re, im, n);
}
[[gnu::target("avx512f")]] int rescaleAvx512(const float* m, const float* t, float* re, float* im, int n)
{
    return rescaleBody<Isa::Avx512>(m, t, re, im, n);
}

// Variants are given in the order baseline, AVX2, AVX-512. They share a signature and all return
// the count finished, so the caller can continue from there whichever one ran.
const platform::Kernel<RescaleFn> rescaleKernel{"pv.rescale", rescaleBaseline, rescaleAvx2, rescaleAvx512};

using CosinesFn = int(const float*, float*, int);

int cosinesBaseline(const float* p, float* c, int n)
{
    return cosinesBody<Isa::Baseline>(p, c, n);
}
[[gnu::target("avx2")]] int cosinesAvx2(const float* p, float* c, int n)
{
    return cosinesBody<Isa::Avx2>(p, c, n);
}
[[gnu::target("avx512f")]] int cosinesAvx512(const float* p, float* c, int n)
{
    return cosinesBody<Isa::Avx512>(p, c, n);
}

const platform::Kernel<CosinesFn> cosinesKernel{"pv.cosines", cosinesBaseline, cosinesAvx2, cosinesAvx512};

using EnvelopeFn = int(const float*, float*, int, float, float);

int envelopeBaseline(const float* m, float* e, int n, float a, float d)
{
    return envelopeBody<Isa::Baseline>(m, e, n, a, d);
}
[[gnu::target("avx2")]] int envelopeAvx2(const float* m, float* e, int n, float a, float d)
{
    return envelopeBody<Isa::Avx2>(m, e, n, a, d);
}
[[gnu::target("avx512f")]] int envelopeAvx512(const float* m, float* e, int n, float a, float d)
{
    return envelopeBody<Isa::Avx512>(m, e, n, a, d);
}

const platform::Kernel<EnvelopeFn> envelopeKernel{"pv.envelope", envelopeBaseline, envelopeAvx2, envelopeAvx512};
const platform::Kernel<PolarFn> polarKernel{"pv.polar", polarBaseline, polarAvx2, polarAvx512};
const platform::Kernel<MagnitudesFn> magnitudesKernel{"pv.magnitudes", magnitudesBaseline, magnitudesAvx2,
                                                      magnitudesAvx512};
const platform::Kernel<PropagateFn> propagateKernel{"pv.propagate", propagateBaseline, propagateAvx2,
                                                    propagateAvx512};
const platform::Kernel<RectFn> rectKernel{"pv.rect", rectBaseline, rectAvx2, rectAvx512};

} // namespace

// The kernels run whole registers of the chosen set; the rest runs in
// baseline registers, the last few elements padded into one of them.
namespace {

// Equals the baseline lane count, so one padded block fills exactly one baseline register.
constexpr int kPad = 4;

// Runs body on a zero-filled copy of the last count elements, so nothing is read or written past
// the callers' arrays. count must not exceed kPad, with at most four inputs and two outputs.
// Inputs are copied before outputs are written, so an array may be both.
template <class Body>
void padded(int count, std::initializer_list<const float*> inputs, std::initializer_list<float*> outputs, Body body)
{
    float in[4][kPad] = {}, out[2][kPad] = {};
    int a = 0;
    for (const float* src : inputs)
        std::memcpy(in[a++], src, sizeof(float) * static_cast<size_t>(count));
    // The body sees a full register; results in the padding lanes are dropped, as just count
    // elements are copied back.
    body(in, out);
    int b = 0;
    for (float* dst : outputs)
        std::memcpy(dst, out[b++], sizeof(float) * static_cast<size_t>(count));
}

} // namespace

void polar(const float* re, const float* im, float* magnitude, float* phase, int bins)
{
    if (bins <= 0)
        return;
    int k = polarKernel(re, im, magnitude, phase, bins);
    // With 23 bins and 8-lane registers, the kernel finishes 16, this call 4, and the padded block
    // the last 3. After a kernel that ran in baseline registers, it finds less than one register
    // and returns 0.
    k += polarBaseline(re + k, im + k, magnitude + k, phase + k, bins - k);
    if (k < bins)
        padded(bins - k, {re + k, im + k}, {magnitude + k, phase + k},
               [](float (&in)[4][kPad], float (&out)[2][kPad]) { polarBaseline(in[0], in[1], out[0], out[1], kPad); });
}

void magnitudes(const float* re, const float* im, float* magnitude, int bins)
{
    if (bins <= 0)
        return;
    int k = magnitudesKernel(re, im, magnitude, bins);
    k += magnitudesBaseline(re + k, im + k, magnitude + k, bins - k);
    if (k < bins)
        padded(bins - k, {re + k, im + k}, {magnitude + k},
               [](float (&in)[4][kPad], float (&out)[2][kPad]) { magnitudesBaseline(in[0], in[1], out[0], kPad); });
}

void propagate(const float* previous, const float* current, const float* expected, float* synthesis, int bins,
               float invOmega, float binHz, float hopSeconds)
{
    if (bins <= 0)
        return;
    int k = propagateKernel(previous, current, expected, synthesis, bins, invOmega, binHz, hopSeconds);
    // The pointers have moved on by k, so k is also passed as firstBin; without it these bins
    // would be computed with the frequencies of the lowest ones.
    k += propagateBody<Isa::Baseline>(previous + k, current + k, expected + k, synthesis + k, bins - k, invOmega,
                                      binHz, hopSeconds, k);
    if (k < bins) {
        const int first = k;
        padded(bins - k, {previous + k, current + k, expected + k, synthesis + k}, {synthesis + k},
               [&](float (&in)[4][kPad], float (&out)[2][kPad]) {
                   // The body updates the synthesis phases in place, so the output block must
                   // first hold their old values, which padded copied into the fourth input.
                   std::memcpy(out[0], in[3], sizeof out[0]);
                   propagateBody<Isa::Baseline>(in[0], in[1], in[2], out[0], kPad, invOmega, binHz, hopSeconds,
                                                first);
               });
    }
}

void rect(const float* magnitude, const float* phase, float* re, float* im, int bins)
{
    if (bins <= 0)
        return;
    int k = rectKernel(magnitude, phase, re, im, bins);
    k += rectBaseline(magnitude + k, phase + k, re + k, im + k, bins - k);
    if (k < bins)
        padded(bins - k, {magnitude + k, phase + k}, {re + k, im + k},
               [](float (&in)[4][kPad], float (&out)[2][kPad]) { rectBaseline(in[0], in[1], out[0], out[1], kPad); });
}

void rescale(const float* magnitude, const float* target, float* re, float* im, int bins)
{
    if (bins <= 0)
        return;
    int k = rescaleKernel(magnitude, target, re, im, bins);
    k += rescaleBaseline(magnitude + k, target + k, re + k, im + k, bins - k);
    if (k < bins)
        padded(bins - k, {magnitude + k, target + k, re + k, im + k}, {re + k, im + k},
               [](float (&in)[4][kPad], float (&out)[2][kPad]) {
                   // rescale reads re and im as well as writing them, so both are copied into the
                   // output blocks before the body runs.
                   std::memcpy(out[0], in[2], sizeof out[0]);
                   std::memcpy(out[1], in[3], sizeof out[1]);
                   rescaleBaseline(in[0], in[1], out[0], out[1], kPad);
               });
}

void cosines(const float* phase, float* out, int count)
{
    if (count <= 0)
        return;
    int k = cosinesKernel(phase, out, count);
    k += cosinesBaseline(phase + k, out + k, count - k);
    if (k < count)
        padded(count - k, {phase + k}, {out + k},
               [](float (&in)[4][kPad], float (&result)[2][kPad]) { cosinesBaseline(in[0], result[0], kPad); });
}

void envelope(const float* magnitude, float* envelope, int bins, float attack, float decay)
{
    if (bins <= 0)
        return;
    int k = envelopeKernel(magnitude, envelope, bins, attack, decay);
    k += envelopeBaseline(magnitude + k, envelope + k, bins - k, attack, decay);
    if (k < bins)
        padded(bins - k, {magnitude + k, envelope + k}, {envelope + k},
               [&](float (&in)[4][kPad], float (&out)[2][kPad]) {
                   // The previous envelope is the state the follower moves from; starting from the
                   // zeroed output block would restart these bins at each call.
                   std::memcpy(out[0], in[1], sizeof out[0]);
                   envelopeBaseline(in[0], out[0], kPad, attack, decay);
               });
}

namespace {

using Base = Lane<Isa::Baseline>;

Base::V broadcast(float x)
{
    return Base::V{} + x;
}

} // namespace

// Fills all lanes with the one value and returns the first, so single values go through the same
// steps as the block kernels. The range rule of Lane's principal applies here too.
float principal(float x)
{
    return Base::principal(broadcast(x))[0];
}

float atan2(float y, float x)
{
    return Base::atan2(broadcast(y), broadcast(x))[0];
}

void sincos(float x, float& sine, float& cosine)
{
    Base::V s, c;
    Base::sincos(broadcast(x), s, c);
    sine = s[0];
    cosine = c[0];
}

} // namespace pv

/*
 * Turns envelopes into gains by working in octaves: take log2 of the envelope, apply a piecewise
 * law, and raise 2 to the result. Three lane loops hold the laws, each built for baseline, AVX2
 * and AVX-512 and reached through a kernel record by the functions at the end. A register whose
 * gains are all known in advance skips the logarithm and the power. Samples that don't fill a
 * register go through the scalar gain functions, so a law has to change in both places.
 */
#include "Common/Dynamics.h"

#include "Common/LaneMath.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>

namespace dynamics {

namespace {

using platform::Isa;

template <Isa isa>
using Ops = platform::LaneOps<isa>;

template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> broadcast(float x)
{
    return lanes::splat<platform::FloatsOf<isa>>(x);
}

// log2 of each lane with the arithmetic of fastmath::log2 for every input,
// the exponent field read with the sign bit as the scalar form reads it.
template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> log2Of(platform::FloatsOf<isa> x)
{
    using V = platform::FloatsOf<isa>;
    using M = platform::IntsOf<isa>;
    // The shift leaves sign and exponent in nine bits. 8.0 is 0x41000000, which gives 130 - 127 =
    // 3 with a mantissa of 1; zero gives the finite -127.
    const M bits = reinterpret_cast<M>(x);
    V exponent = __builtin_convertvector(((bits >> 23) & 0x1ff) - 127, V);
    V m = reinterpret_cast<V>((bits & 0x007fffff) | 0x3f800000);
    // Halving a mantissa above the square root of 2 keeps t within about 0.172 of zero, where the
    // series converges fast. 3.0 has exponent 1 and m 1.5, which become 2 and 0.75: 2 - 0.415 =
    // 1.585.
    const auto fold = Ops<isa>::less(broadcast<isa>(1.41421356f), m);
    m = Ops<isa>::pick(fold, m * 0.5f, m);
    exponent = Ops<isa>::pick(fold, exponent + 1.0f, exponent);
    const V t = (m - 1.0f) / (m + 1.0f);
    const V t2 = t * t;
    // log2(m) is 2 atanh(t) / ln 2; the factors are 2 / ln 2 divided by 1, 3, 5, 7 and 9.
    const V series =
        t * (2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * (0.412198583f + t2 * 0.320598898f))));
    return exponent + series;
}

// 2^y lane by lane with the arithmetic of fastmath::exp2.
template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> exp2Of(platform::FloatsOf<isa> y)
{
    using V = platform::FloatsOf<isa>;
    using M = platform::IntsOf<isa>;
    // Within -126 to 127 the biased exponent built below stays between 1 and 254, a normal float;
    // beyond that its bits would mean zero, infinity or a wrong sign.
    y = Ops<isa>::pick(Ops<isa>::lessOrEqual(broadcast<isa>(-126.0f), y), y, broadcast<isa>(-126.0f));
    y = Ops<isa>::pick(Ops<isa>::less(broadcast<isa>(127.0f), y), broadcast<isa>(127.0f), y);
    // Near 1.5 * 2^23 floats are 1 apart, so the addition rounds y to a whole number and the
    // subtraction brings it back; reassociating the two would cancel the rounding. y = 2.75 gives
    // whole 3 and f -0.25, and 0.841 * 8 = 6.73.
    const V whole = (y + 12582912.0f) - 12582912.0f;
    const V f = y - whole;
    // Taylor series of e^(f ln 2), with f within half of zero. At f = 0 it is exactly 1, so zero
    // octaves give a gain of exactly 1.
    const V p =
        1.0f +
        f * (0.693147181f +
             f * (0.240226507f +
                  f * (0.0555041087f +
                       f * (0.00961812911f + f * (0.00133335581f + f * (0.000154035304f + f * 0.0000152527338f))))));
    const M exponent = (__builtin_convertvector(whole, M) + 127) << 23;
    return p * reinterpret_cast<V>(exponent);
}

// fastmath::max(envelope, 0.00001f) lane by lane.
template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> floored(platform::FloatsOf<isa> envelope)
{
    return Ops<isa>::pick(Ops<isa>::less(envelope, broadcast<isa>(0.00001f)), broadcast<isa>(0.00001f), envelope);
}

// An envelope (floored at 0.00001) below this edge has a level clearly
// below the given one in octaves: the 0.001 % margin dwarfs the roundings
// of the logarithm and of the power for levels within +-16 octaves, the only
// ones it is used for (0 skips nothing).
float clearlyBelow(float octaves)
{
    // An edge of -2 octaves gives 0.2499975. From 16 octaves up the result is 0, which no floored
    // envelope is below, so the callers take the full path.
    return octaves < 16.0f ? fastmath::exp2(octaves) * 0.99999f : 0.0f;
}

} // namespace

// Evaluates every piece of the law for a whole register and picks by mask, since its lanes may lie
// in different pieces. The DownwardExpander mirrors the comparisons: it acts below its knee, the
// others above.
template <GainLaw law>
struct GainLanes {
    // gainsFor a register at a time, then the last few one by one.
    template <Isa isa>
    [[gnu::always_inline]] static void run(const GainComputer<law>& unit, const float* envelope, float* gains, int n)
    {
        using V = platform::FloatsOf<isa>;
        using O = Ops<isa>;
        constexpr int W = platform::lanesOf(isa);
        // A local copy, which the stores to gains cannot alias.
        const GainComputer<law> c = unit;
        const V idleEdge = broadcast<isa>(c.idleEdge_);
        const V kneeTestLow = broadcast<isa>(c.kneeTestLowOct_), kneeLow = broadcast<isa>(c.kneeLowOct_);
        const V kneeHigh = broadcast<isa>(c.kneeHighOct_);
        int i = 0;
        for (; i + W <= n; i += W) {
            const V e = platform::loadFloats<isa>(envelope + i);
            const auto floor = O::less(e, broadcast<isa>(0.00001f));
            auto idle = O::less(e, idleEdge);
            if constexpr (law == GainLaw::DownwardExpander)
                idle = O::less(idleEdge, e);
            // The floor wins over idle: an envelope under 0.00001 takes floorGain_ even where it
            // is also below the idle edge.
            const V known = O::pick(floor, broadcast<isa>(c.floorGain_), broadcast<isa>(1.0f));
            if (O::all(floor | idle)) {
                platform::storeFloats<isa>(gains + i, known);
                continue;
            }
            const V level = log2Of<isa>(e);
            const auto inKnee = O::less(kneeTestLow, level) & O::less(level, kneeHigh);
            // Distance from the knee end where the gain is 1: its square starts at zero octaves
            // with no slope, so the curve leaves unity without a step or a corner.
            const V fromEdge = level - (law == GainLaw::DownwardExpander ? c.kneeHighOct_ : c.kneeLowOct_);
            const V knee = c.kneeScale_ * (fromEdge * fromEdge);
            const V straight = c.slope_ * (level - c.thresOct_);
            auto beyond = O::lessOrEqual(kneeHigh, level);
            if constexpr (law == GainLaw::DownwardExpander)
                beyond = O::lessOrEqual(level, kneeLow);
            // The knee is picked ahead of the straight part, and a level in neither gets 0
            // octaves, a gain of 1.
            const V active = exp2Of<isa>(O::pick(inKnee, knee, O::pick(beyond, straight, V{})));
            // Floor and idle lanes of a mixed register take the same known gain as in the
            // shortcut, so a sample's gain does not depend on its neighbours.
            platform::storeFloats<isa>(gains + i, O::pick(floor | idle, known, active));
        }
        for (; i < n; ++i)
            gains[i] = c.gainForEach(envelope[i]);
    }
};

namespace {

// thresholdGain a register at a time: thresOct decides whether a sample is compressed, its
// glideOct how far. With threshold -2, glide -3, slope -0.5 and level -1 the exponent is -0.5 * 2
// = -1, a gain of 0.5.
template <Isa isa>
[[gnu::always_inline]] inline void thresholdLanes(const float* envelope, const float* glideOct, float thresOct,
                                                  float slope, float* gains, int n)
{
    using V = platform::FloatsOf<isa>;
    using O = Ops<isa>;
    constexpr int W = platform::lanesOf(isa);
    const V quiet = broadcast<isa>(clearlyBelow(thresOct));
    const V threshold = broadcast<isa>(thresOct);
    int i = 0;
    for (; i + W <= n; i += W) {
        const V e = floored<isa>(platform::loadFloats<isa>(envelope + i));
        if (O::all(O::less(e, quiet))) {
            platform::storeFloats<isa>(gains + i, broadcast<isa>(1.0f));
            continue;
        }
        const V level = log2Of<isa>(e);
        const V g = platform::loadFloats<isa>(glideOct + i);
        const V compressed = exp2Of<isa>(slope * (level - g));
        platform::storeFloats<isa>(gains + i, O::pick(O::less(level, threshold), broadcast<isa>(1.0f), compressed));
    }
    for (; i < n; ++i)
        gains[i] = thresholdGain(envelope[i], thresOct, glideOct[i], slope);
}

// GlidingKnee::gain a register at a time. The knee is measured from the law's fixed lower bound,
// the straight part from each sample's own glideOct.
template <Isa isa>
[[gnu::always_inline]] inline void kneeLanes(const GlidingKnee& law, const float* envelope, const float* glideOct,
                                             float* gains, int n)
{
    using V = platform::FloatsOf<isa>;
    using O = Ops<isa>;
    constexpr int W = platform::lanesOf(isa);
    const GlidingKnee l = law;
    // Without a knee no level lies above the knee's lower bound.
    const V kneeTestLow = broadcast<isa>(l.hasKnee ? l.kneeLowOct : __builtin_inff());
    const V kneeHigh = broadcast<isa>(l.kneeHighOct);
    // Idle below both bounds (a knee may come with its bounds swapped), or
    // below the upper one where there is no knee.
    const V quiet = broadcast<isa>(clearlyBelow(l.hasKnee ? std::min(l.kneeLowOct, l.kneeHighOct) : l.kneeHighOct));
    int i = 0;
    for (; i + W <= n; i += W) {
        const V e = floored<isa>(platform::loadFloats<isa>(envelope + i));
        if (O::all(O::less(e, quiet))) {
            platform::storeFloats<isa>(gains + i, broadcast<isa>(1.0f));
            continue;
        }
        const V level = log2Of<isa>(e);
        const V g = platform::loadFloats<isa>(glideOct + i);
        // With the bounds swapped, or the test bound infinite, no level passes both tests, and it
        // goes to the straight part or to 0 octaves.
        const auto inKnee = O::less(kneeTestLow, level) & O::less(level, kneeHigh);
        const V fromEdge = level - l.kneeLowOct;
        const V knee = l.kneeScale * (fromEdge * fromEdge);
        const V straight = l.slope * (level - g);
        platform::storeFloats<isa>(
            gains + i, exp2Of<isa>(O::pick(inKnee, knee, O::pick(O::lessOrEqual(kneeHigh, level), straight, V{}))));
    }
    for (; i < n; ++i)
        gains[i] = l.gain(envelope[i], glideOct[i]);
}

template <GainLaw law>
using GainsFn = void(const GainComputer<law>&, const float*, float*, int);
using ThresholdFn = void(const float*, const float*, float, float, float*, int);
using KneeFn = void(const GlidingKnee&, const float*, const float*, float*, int);

// The lane code is inlined whole into each of these functions and so is compiled for the
// instruction set their target attribute names; the Isa argument has to match it.
template <GainLaw law>
[[gnu::flatten]] void gainsBaseline(const GainComputer<law>& unit, const float* envelope, float* gains, int n)
{
    GainLanes<law>::template run<Isa::Baseline>(unit, envelope, gains, n);
}
template <GainLaw law>
[[gnu::target("avx2"), gnu::flatten]] void gainsAvx2(const GainComputer<law>& unit, const float* envelope,
                                                     float* gains, int n)
{
    GainLanes<law>::template run<Isa::Avx2>(unit, envelope, gains, n);
}
template <GainLaw law>
[[gnu::target("avx512f"), gnu::flatten]] void gainsAvx512(const GainComputer<law>& unit, const float* envelope,
                                                          float* gains, int n)
{
    GainLanes<law>::template run<Isa::Avx512>(unit, envelope, gains, n);
}

[[gnu::flatten]] void thresholdBaseline(const float* envelope, const float* glideOct, float thresOct, float slope,
                                        float* gains, int n)
{
    thresholdLanes<Isa::Baseline>(envelope, glideOct, thresOct, slope, gains, n);
}
[[gnu::target("avx2"), gnu::flatten]] void thresholdAvx2(const float* envelope, const float* glideOct, float thresOct,
                                                         float slope, float* gains, int n)
{
    thresholdLanes<Isa::Avx2>(envelope, glideOct, thresOct, slope, gains, n);
}
[[gnu::target("avx512f"), gnu::flatten]] void thresholdAvx512(const float* envelope, const float* glideOct,
                                                              float thresOct, float slope, float* gains, int n)
{
    thresholdLanes<Isa::Avx512>(envelope, glideOct, thresOct, slope, gains, n);
}

[[gnu::flatten]] void kneeBaseline(const GlidingKnee& law, const float* envelope, const float* glideOct, float* gains,
                                   int n)
{
    kneeLanes<Isa::Baseline>(law, envelope, glideOct, gains, n);
}
[[gnu::target("avx2"), gnu::flatten]] void kneeAvx2(const GlidingKnee& law, const float* envelope,
                                                    const float* glideOct, float* gains, int n)
{
    kneeLanes<Isa::Avx2>(law, envelope, glideOct, gains, n);
}
[[gnu::target("avx512f"), gnu::flatten]] void kneeAvx512(const GlidingKnee& law, const float* envelope,
                                                         const float* glideOct, float* gains, int n)
{
    kneeLanes<Isa::Avx512>(law, envelope, glideOct, gains, n);
}

// The three laws' versions share one record.
template <GainLaw law>
const platform::Kernel<GainsFn<law>> gainsKernel{"dynamics.gains", gainsBaseline<law>, gainsAvx2<law>,
                                                 gainsAvx512<law>};
// Baseline, AVX2, AVX-512 in this order: the three have one type, so a swap would compile
// unnoticed.
const platform::Kernel<ThresholdFn> thresholdKernel{"dynamics.thresholdGains", thresholdBaseline, thresholdAvx2,
                                                    thresholdAvx512};
const platform::Kernel<KneeFn> kneeKernel{"dynamics.kneeGains", kneeBaseline, kneeAvx2, kneeAvx512};

} // namespace

template <GainLaw law>
void gainsFor(const GainComputer<law>& unit, const float* envelope, float* gains, int n)
{
    gainsKernel<law>(unit, envelope, gains, n);
}

// The template's body is in this source file, so a law used from another one needs its
// instantiation here or the link fails.
template void gainsFor(const GainComputer<GainLaw::Compressor>&, const float*, float*, int);
template void gainsFor(const GainComputer<GainLaw::DownwardExpander>&, const float*, float*, int);
template void gainsFor(const GainComputer<GainLaw::UpwardExpander>&, const float*, float*, int);

// envelope, glideOct and gains each hold n floats; an n of 0 or less writes nothing.
void thresholdGains(const float* envelope, const float* glideOct, float thresOct, float slope, float* gains, int n)
{
    thresholdKernel(envelope, glideOct, thresOct, slope, gains, n);
}

void kneeGains(const GlidingKnee& law, const float* envelope, const float* glideOct, float* gains, int n)
{
    kneeKernel(law, envelope, glideOct, gains, n);
}

} // namespace dynamics

#include "Common/dynamics/Dynamics.h"

#include "Common/LaneMath.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <array>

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

// The registers of a group side by side: each step runs for every register
// before the next step, so that the long chains of the logarithm and the
// power of neighbouring registers overlap in the processor.
template <Isa isa, int U>
using Group = std::array<platform::FloatsOf<isa>, U>;

// Registers a full group holds. The logarithm and the power are one long
// chain per register, and the processor overlaps no more of the next group
// than its schedulers hold: eight chains side by side keep the units busier
// than four, even where the baseline's sixteen registers spill some of them.
constexpr int kGroup = 8;

// Runs a block through group (a lambda templated on its register count U,
// called with the index of its first sample): full groups of kGroup
// registers, then the registers left as groups of 4, 2 and 1 (so that they
// too overlap), then tail(i) for the last few samples.
template <Isa isa, class GroupFn, class TailFn>
[[gnu::always_inline]] inline void overGroups(int n, const GroupFn& group, const TailFn& tail)
{
    constexpr int W = platform::lanesOf(isa);
    int i = 0;
    for (; i + kGroup * W <= n; i += kGroup * W)
        group.template operator()<kGroup>(i);
    if (i + 4 * W <= n) {
        group.template operator()<4>(i);
        i += 4 * W;
    }
    if (i + 2 * W <= n) {
        group.template operator()<2>(i);
        i += 2 * W;
    }
    if (i + W <= n) {
        group.template operator()<1>(i);
        i += W;
    }
    for (; i < n; ++i)
        tail(i);
}

// log2 of each lane with the arithmetic of fastmath::log2 for every input,
// the exponent field read with the sign bit as the scalar form reads it.
template <Isa isa, int U>
[[gnu::always_inline]] inline Group<isa, U> log2Of(const Group<isa, U>& x)
{
    using V = platform::FloatsOf<isa>;
    using M = platform::IntsOf<isa>;
    Group<isa, U> exponent, m, t, t2, series;
    for (int u = 0; u < U; ++u) {
        const M bits = reinterpret_cast<M>(x[u]);
        exponent[u] = __builtin_convertvector(((bits >> 23) & 0x1ff) - 127, V);
        m[u] = reinterpret_cast<V>((bits & 0x007fffff) | 0x3f800000);
    }
    // m / 2 and exponent + 1 where m folds, as the differences m - m / 2
    // and exponent + 1 or + 0: exact for every m in [1, 2) and for the whole
    // numbers the exponents are, and one masking each instead of a pick.
    for (int u = 0; u < U; ++u) {
        const auto fold = Ops<isa>::less(broadcast<isa>(1.41421356f), m[u]);
        m[u] = m[u] - Ops<isa>::pick(fold, m[u] * 0.5f, V{});
        exponent[u] = exponent[u] + Ops<isa>::pick(fold, broadcast<isa>(1.0f), V{});
    }
    for (int u = 0; u < U; ++u)
        t[u] = (m[u] - 1.0f) / (m[u] + 1.0f);
    for (int u = 0; u < U; ++u)
        t2[u] = t[u] * t[u];
    for (int u = 0; u < U; ++u)
        series[u] = 0.412198583f + t2[u] * 0.320598898f;
    for (int u = 0; u < U; ++u)
        series[u] = 0.577078016f + t2[u] * series[u];
    for (int u = 0; u < U; ++u)
        series[u] = 0.961796694f + t2[u] * series[u];
    for (int u = 0; u < U; ++u)
        series[u] = 2.88539008f + t2[u] * series[u];
    for (int u = 0; u < U; ++u)
        exponent[u] = exponent[u] + t[u] * series[u];
    return exponent;
}

// 2^y lane by lane with the arithmetic of fastmath::exp2.
template <Isa isa, int U>
[[gnu::always_inline]] inline Group<isa, U> exp2Of(Group<isa, U> y)
{
    using V = platform::FloatsOf<isa>;
    using M = platform::IntsOf<isa>;
    Group<isa, U> whole, f, p;
    // y held to [-126, 127], a NaN taken as -126: the maximum returns its
    // second operand for a NaN, and after it no lane is NaN, so the minimum
    // gives the scalar form's clamps to the bit.
    for (int u = 0; u < U; ++u) {
        Ops<isa>::greater(y[u], y[u], broadcast<isa>(-126.0f));
        Ops<isa>::lesser(y[u], y[u], broadcast<isa>(127.0f));
    }
    for (int u = 0; u < U; ++u)
        whole[u] = (y[u] + 12582912.0f) - 12582912.0f;
    for (int u = 0; u < U; ++u)
        f[u] = y[u] - whole[u];
    // (ln 2)^k / k! for k = 7 down to 1, innermost first.
    constexpr float c[] = {0.000154035304f, 0.00133335581f, 0.00961812911f, 0.0555041087f, 0.240226507f,
                           0.693147181f};
    for (int u = 0; u < U; ++u)
        p[u] = c[0] + f[u] * 0.0000152527338f;
    for (int k = 1; k < 6; ++k)
        for (int u = 0; u < U; ++u)
            p[u] = c[k] + f[u] * p[u];
    for (int u = 0; u < U; ++u) {
        p[u] = 1.0f + f[u] * p[u];
        const M exponent = (__builtin_convertvector(whole[u], M) + 127) << 23;
        p[u] = p[u] * reinterpret_cast<V>(exponent);
    }
    return p;
}

// fastmath::max(envelope, 0.00001f) lane by lane.
template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> floored(platform::FloatsOf<isa> envelope)
{
    // 0.00001 > e ? 0.00001 : e, a NaN kept, as the maximum gives it.
    Ops<isa>::greater(envelope, broadcast<isa>(0.00001f), envelope);
    return envelope;
}

// An envelope (floored at 0.00001) below this edge has a level clearly
// below the given one in octaves: the 0.001 % margin dwarfs the roundings
// of the logarithm and of the power for levels within +-16 octaves, the only
// ones it is used for (0 skips nothing).
float clearlyBelow(float octaves)
{
    return octaves < 16.0f ? fastmath::exp2(octaves) * 0.99999f : 0.0f;
}

} // namespace

template <GainLaw law>
struct GainLanes {
    // gainsFor two registers at a time, then one, then the last few one by
    // one.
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
        // The level's exponent of 2 as the law has it, for a group's levels.
        const auto exponentsOf = [&]<int U>(const Group<isa, U>& level) {
            Group<isa, U> exponent;
            for (int u = 0; u < U; ++u) {
                const auto inKnee = O::less(kneeTestLow, level[u]) & O::less(level[u], kneeHigh);
                const V fromEdge = level[u] - (law == GainLaw::DownwardExpander ? c.kneeHighOct_ : c.kneeLowOct_);
                const V knee = c.kneeScale_ * (fromEdge * fromEdge);
                const V straight = c.slope_ * (level[u] - c.thresOct_);
                auto beyond = O::lessOrEqual(kneeHigh, level[u]);
                if constexpr (law == GainLaw::DownwardExpander)
                    beyond = O::lessOrEqual(level[u], kneeLow);
                exponent[u] = O::pick(inKnee, knee, O::pick(beyond, straight, V{}));
            }
            return exponent;
        };
        // A compressor or an upward expander whose floor's gain is 1 (every
        // knee above -100 dB) knows only gains of 1, and one comparison finds
        // them: (e < 0.00001) | (e < idle edge) is e < max(0.00001, idle
        // edge), also for a NaN. The group keeps one mask per register and
        // tests their intersection once.
        if (law != GainLaw::DownwardExpander && c.floorGain_ == 1.0f) {
            const V knownEdge = broadcast<isa>(std::max(0.00001f, c.idleEdge_));
            const V one = broadcast<isa>(1.0f);
            const auto group = [&]<int U>(int i) {
                Group<isa, U> e;
                typename O::Mask known[U];
                for (int u = 0; u < U; ++u) {
                    e[u] = platform::loadFloats<isa>(envelope + i + u * W);
                    known[u] = O::less(e[u], knownEdge);
                }
                auto allKnown = known[0];
                for (int u = 1; u < U; ++u)
                    allKnown = allKnown & known[u];
                if (O::all(allKnown)) {
                    for (int u = 0; u < U; ++u)
                        platform::storeFloats<isa>(gains + i + u * W, one);
                    return;
                }
                const Group<isa, U> active = exp2Of<isa, U>(exponentsOf.template operator()<U>(log2Of<isa, U>(e)));
                for (int u = 0; u < U; ++u)
                    platform::storeFloats<isa>(gains + i + u * W, O::pick(known[u], one, active[u]));
            };
            overGroups<isa>(n, group, [&](int i) { gains[i] = c.gainForEach(envelope[i]); });
            return;
        }
        const auto group = [&]<int U>(int i) {
            Group<isa, U> e, known;
            typename O::Mask floor[U], idle[U];
            bool allKnown = true;
            for (int u = 0; u < U; ++u) {
                e[u] = platform::loadFloats<isa>(envelope + i + u * W);
                floor[u] = O::less(e[u], broadcast<isa>(0.00001f));
                idle[u] = O::less(e[u], idleEdge);
                if constexpr (law == GainLaw::DownwardExpander)
                    idle[u] = O::less(idleEdge, e[u]);
                known[u] = O::pick(floor[u], broadcast<isa>(c.floorGain_), broadcast<isa>(1.0f));
                allKnown = allKnown && O::all(floor[u] | idle[u]);
            }
            if (allKnown) {
                for (int u = 0; u < U; ++u)
                    platform::storeFloats<isa>(gains + i + u * W, known[u]);
                return;
            }
            const Group<isa, U> active = exp2Of<isa, U>(exponentsOf.template operator()<U>(log2Of<isa, U>(e)));
            for (int u = 0; u < U; ++u)
                platform::storeFloats<isa>(gains + i + u * W, O::pick(floor[u] | idle[u], known[u], active[u]));
        };
        overGroups<isa>(n, group, [&](int i) { gains[i] = c.gainForEach(envelope[i]); });
    }
};

namespace {

// Loads U registers of floored envelopes into e; where every lane lies below
// quiet the gains are all 1, stored, and the group needs no more work.
template <Isa isa, int U>
[[gnu::always_inline]] inline bool quietGroup(const float* envelope, platform::FloatsOf<isa> quiet, Group<isa, U>& e,
                                              float* gains)
{
    using O = Ops<isa>;
    constexpr int W = platform::lanesOf(isa);
    bool allQuiet = true;
    for (int u = 0; u < U; ++u) {
        e[u] = floored<isa>(platform::loadFloats<isa>(envelope + u * W));
        allQuiet = allQuiet && O::all(O::less(e[u], quiet));
    }
    if (allQuiet)
        for (int u = 0; u < U; ++u)
            platform::storeFloats<isa>(gains + u * W, broadcast<isa>(1.0f));
    return allQuiet;
}

template <Isa isa>
[[gnu::always_inline]] inline void thresholdLanes(const float* envelope, const float* glideOct, float thresOct,
                                                  float slope, float* gains, int n)
{
    using O = Ops<isa>;
    constexpr int W = platform::lanesOf(isa);
    const auto quiet = broadcast<isa>(clearlyBelow(thresOct));
    const auto threshold = broadcast<isa>(thresOct);
    const auto group = [&]<int U>(int i) {
        Group<isa, U> e, exponent;
        if (quietGroup<isa, U>(envelope + i, quiet, e, gains + i))
            return;
        const Group<isa, U> level = log2Of<isa, U>(e);
        for (int u = 0; u < U; ++u)
            exponent[u] = slope * (level[u] - platform::loadFloats<isa>(glideOct + i + u * W));
        const Group<isa, U> compressed = exp2Of<isa, U>(exponent);
        for (int u = 0; u < U; ++u)
            platform::storeFloats<isa>(gains + i + u * W,
                                       O::pick(O::less(level[u], threshold), broadcast<isa>(1.0f), compressed[u]));
    };
    overGroups<isa>(n, group, [&](int i) { gains[i] = thresholdGain(envelope[i], thresOct, glideOct[i], slope); });
}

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
    const auto group = [&]<int U>(int i) {
        Group<isa, U> e, exponent;
        if (quietGroup<isa, U>(envelope + i, quiet, e, gains + i))
            return;
        const Group<isa, U> level = log2Of<isa, U>(e);
        for (int u = 0; u < U; ++u) {
            const auto inKnee = O::less(kneeTestLow, level[u]) & O::less(level[u], kneeHigh);
            const V fromEdge = level[u] - l.kneeLowOct;
            const V knee = l.kneeScale * (fromEdge * fromEdge);
            const V straight = l.slope * (level[u] - platform::loadFloats<isa>(glideOct + i + u * W));
            exponent[u] = O::pick(inKnee, knee, O::pick(O::lessOrEqual(kneeHigh, level[u]), straight, V{}));
        }
        const Group<isa, U> gain = exp2Of<isa, U>(exponent);
        for (int u = 0; u < U; ++u)
            platform::storeFloats<isa>(gains + i + u * W, gain[u]);
    };
    overGroups<isa>(n, group, [&](int i) { gains[i] = l.gain(envelope[i], glideOct[i]); });
}

template <GainLaw law>
using GainsFn = void(const GainComputer<law>&, const float*, float*, int);
using ThresholdFn = void(const float*, const float*, float, float, float*, int);
using KneeFn = void(const GlidingKnee&, const float*, const float*, float*, int);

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
const platform::Kernel<ThresholdFn> thresholdKernel{"dynamics.thresholdGains", thresholdBaseline, thresholdAvx2,
                                                    thresholdAvx512};
const platform::Kernel<KneeFn> kneeKernel{"dynamics.kneeGains", kneeBaseline, kneeAvx2, kneeAvx512};

} // namespace

template <GainLaw law>
void gainsFor(const GainComputer<law>& unit, const float* envelope, float* gains, int n)
{
    gainsKernel<law>(unit, envelope, gains, n);
}

template void gainsFor(const GainComputer<GainLaw::Compressor>&, const float*, float*, int);
template void gainsFor(const GainComputer<GainLaw::DownwardExpander>&, const float*, float*, int);
template void gainsFor(const GainComputer<GainLaw::UpwardExpander>&, const float*, float*, int);

void thresholdGains(const float* envelope, const float* glideOct, float thresOct, float slope, float* gains, int n)
{
    thresholdKernel(envelope, glideOct, thresOct, slope, gains, n);
}

void kneeGains(const GlidingKnee& law, const float* envelope, const float* glideOct, float* gains, int n)
{
    kneeKernel(law, envelope, glideOct, gains, n);
}

} // namespace dynamics

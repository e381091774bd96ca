#include "Amp/BandSplit.h"

#include "Common/filters/PairedBiquad.h"
#include "Common/dynamics/Dynamics.h"
#include "platform/VectorDispatch.h"

#include <cmath>

using dynamics::followEnvelope;

namespace {

// Everything in locals: the baseline's 16 registers do not hold it all; the
// AVX2 and AVX-512 versions (platform/VectorDispatch.h) do the same float
// operations in more registers.
template <bool followMid, bool followLow>
[[gnu::always_inline]] inline void runSplit(BandSplitPass& pass)
{
    FiltBiquad::Sampler h = pass.highCut, c = pass.crossover;
    float em = pass.midEnvelope, el = pass.lowEnvelope;
    const float attackMid = pass.midAttack, releaseMid = pass.midRelease;
    const float attackLow = pass.lowAttack, releaseLow = pass.lowRelease;
    const float* full = pass.x;
    float *low = pass.low, *mid = pass.mid, *high = pass.high;
    for (int i = 0; i < pass.n; ++i) {
        const float x = full[i];
        const float belowHighCut = h.step(x);
        const float belowCrossover = c.step(belowHighCut);
        const float m = belowHighCut - belowCrossover;
        high[i] = x - belowHighCut;
        mid[i] = m;
        low[i] = belowCrossover;
        if constexpr (followMid) {
            em = followEnvelope(em, std::fabs(m), attackMid, releaseMid);
            pass.midEnvelopes[i] = em;
        }
        if constexpr (followLow) {
            el = followEnvelope(el, std::fabs(belowCrossover), attackLow, releaseLow);
            pass.lowEnvelopes[i] = el;
        }
    }
    pass.highCut = h;
    pass.crossover = c;
    pass.midEnvelope = em;
    pass.lowEnvelope = el;
}

template <bool followMid, bool followLow>
[[gnu::flatten]] void runSplitBaseline(BandSplitPass& pass)
{
    runSplit<followMid, followLow>(pass);
}

template <bool followMid, bool followLow>
[[gnu::target("avx2"), gnu::flatten]] void runSplitAvx2(BandSplitPass& pass)
{
    runSplit<followMid, followLow>(pass);
}

template <bool followMid, bool followLow>
[[gnu::target("avx512f"), gnu::flatten]] void runSplitAvx512(BandSplitPass& pass)
{
    runSplit<followMid, followLow>(pass);
}

// Two channels' passes of the same length in one loop, channel a's filters
// in lane 0 and b's in lane 1 of one vector: each lane does its pass's float
// operations of runSplit in the same order, so each channel's results are
// its own pass's, bit for bit, while the two filters' recursions share every
// instruction. Both channels' filters take the same paths (scalarHigh and
// scalarCross: the high cut's and the crossover's). The followers step as
// runSplit's, one float and a branch each: a follower picked from both of
// its paths in a lane waits on the attack's three steps every sample, where
// a predicted branch waits on the decay's two.
using Pair = platform::FloatsOf<platform::Isa::Baseline>;

[[gnu::always_inline]] inline Pair pairOf(float a, float b)
{
    return Pair{a, b, 0.0f, 0.0f};
}

template <bool followMid, bool followLow, bool scalarHigh, bool scalarCross>
[[gnu::always_inline]] inline void runSplitPairLanes(BandSplitPass& a, BandSplitPass& b)
{
    PairedBiquad h(a.highCut, b.highCut), c(a.crossover, b.crossover);
    float ema = a.midEnvelope, emb = b.midEnvelope, ela = a.lowEnvelope, elb = b.lowEnvelope;
    for (int i = 0; i < a.n; ++i) {
        const Pair x = pairOf(a.x[i], b.x[i]);
        const Pair belowHighCut = h.step<scalarHigh>(x);
        const Pair belowCrossover = c.step<scalarCross>(belowHighCut);
        const Pair m = belowHighCut - belowCrossover;
        const Pair high = x - belowHighCut;
        a.high[i] = high[0];
        b.high[i] = high[1];
        a.mid[i] = m[0];
        b.mid[i] = m[1];
        a.low[i] = belowCrossover[0];
        b.low[i] = belowCrossover[1];
        if constexpr (followMid) {
            ema = followEnvelope(ema, std::fabs(m[0]), a.midAttack, a.midRelease);
            emb = followEnvelope(emb, std::fabs(m[1]), b.midAttack, b.midRelease);
            a.midEnvelopes[i] = ema;
            b.midEnvelopes[i] = emb;
        }
        if constexpr (followLow) {
            ela = followEnvelope(ela, std::fabs(belowCrossover[0]), a.lowAttack, a.lowRelease);
            elb = followEnvelope(elb, std::fabs(belowCrossover[1]), b.lowAttack, b.lowRelease);
            a.lowEnvelopes[i] = ela;
            b.lowEnvelopes[i] = elb;
        }
    }
    h.keep(a.highCut, 0);
    h.keep(b.highCut, 1);
    c.keep(a.crossover, 0);
    c.keep(b.crossover, 1);
    a.midEnvelope = ema;
    b.midEnvelope = emb;
    a.lowEnvelope = ela;
    b.lowEnvelope = elb;
}

// Two channels' passes of the same length in one loop, each with its own
// samplers and envelopes and the float operations of runSplit: the two
// channels' recursions overlap as well. Where both channels' filters take
// the same paths, the two go in the lanes of one vector.
template <bool followMid, bool followLow>
[[gnu::always_inline]] inline void runSplitPair(BandSplitPass& a, BandSplitPass& b)
{
    const bool scalarHigh = a.highCut.scalarPath, scalarCross = a.crossover.scalarPath;
    if (scalarHigh == b.highCut.scalarPath && scalarCross == b.crossover.scalarPath) {
        if (scalarHigh && scalarCross)
            runSplitPairLanes<followMid, followLow, true, true>(a, b);
        else if (scalarHigh)
            runSplitPairLanes<followMid, followLow, true, false>(a, b);
        else if (scalarCross)
            runSplitPairLanes<followMid, followLow, false, true>(a, b);
        else
            runSplitPairLanes<followMid, followLow, false, false>(a, b);
        return;
    }
    FiltBiquad::Sampler ha = a.highCut, ca = a.crossover, hb = b.highCut, cb = b.crossover;
    float ema = a.midEnvelope, ela = a.lowEnvelope, emb = b.midEnvelope, elb = b.lowEnvelope;
    const auto step = [](float x, FiltBiquad::Sampler& h, FiltBiquad::Sampler& c, float& em, float& el,
                         const BandSplitPass& pass, int i) __attribute__((always_inline)) {
        const float belowHighCut = h.step(x);
        const float belowCrossover = c.step(belowHighCut);
        const float m = belowHighCut - belowCrossover;
        pass.high[i] = x - belowHighCut;
        pass.mid[i] = m;
        pass.low[i] = belowCrossover;
        if constexpr (followMid) {
            em = followEnvelope(em, std::fabs(m), pass.midAttack, pass.midRelease);
            pass.midEnvelopes[i] = em;
        }
        if constexpr (followLow) {
            el = followEnvelope(el, std::fabs(belowCrossover), pass.lowAttack, pass.lowRelease);
            pass.lowEnvelopes[i] = el;
        }
    };
    for (int i = 0; i < a.n; ++i) {
        const float xa = a.x[i], xb = b.x[i];
        step(xa, ha, ca, ema, ela, a, i);
        step(xb, hb, cb, emb, elb, b, i);
    }
    a.highCut = ha;
    a.crossover = ca;
    a.midEnvelope = ema;
    a.lowEnvelope = ela;
    b.highCut = hb;
    b.crossover = cb;
    b.midEnvelope = emb;
    b.lowEnvelope = elb;
}

template <bool followMid, bool followLow>
[[gnu::flatten]] void runSplitPairBaseline(BandSplitPass& a, BandSplitPass& b)
{
    runSplitPair<followMid, followLow>(a, b);
}

template <bool followMid, bool followLow>
[[gnu::target("avx2"), gnu::flatten]] void runSplitPairAvx2(BandSplitPass& a, BandSplitPass& b)
{
    runSplitPair<followMid, followLow>(a, b);
}

template <bool followMid, bool followLow>
[[gnu::target("avx512f"), gnu::flatten]] void runSplitPairAvx512(BandSplitPass& a, BandSplitPass& b)
{
    runSplitPair<followMid, followLow>(a, b);
}

// One record per kernel: the followers' four combinations register one
// name. Indexed by followMid * 2 + followLow.
template <bool followMid, bool followLow>
platform::Kernel<void(BandSplitPass&)> splitKernelOf()
{
    return {"BandSplit.split", runSplitBaseline<followMid, followLow>, runSplitAvx2<followMid, followLow>,
            runSplitAvx512<followMid, followLow>};
}

template <bool followMid, bool followLow>
platform::Kernel<void(BandSplitPass&, BandSplitPass&)> splitPairKernelOf()
{
    return {"BandSplit.pair", runSplitPairBaseline<followMid, followLow>, runSplitPairAvx2<followMid, followLow>,
            runSplitPairAvx512<followMid, followLow>};
}

const platform::Kernel<void(BandSplitPass&)> splitKernels[4] = {
    splitKernelOf<false, false>(), splitKernelOf<false, true>(), splitKernelOf<true, false>(),
    splitKernelOf<true, true>()};
const platform::Kernel<void(BandSplitPass&, BandSplitPass&)> splitPairKernels[4] = {
    splitPairKernelOf<false, false>(), splitPairKernelOf<false, true>(), splitPairKernelOf<true, false>(),
    splitPairKernelOf<true, true>()};

template <bool followMid, bool followLow>
void runSplitOn(BandSplitPass& pass)
{
    splitKernels[(followMid ? 2 : 0) + (followLow ? 1 : 0)](pass);
}

template <bool followMid, bool followLow>
void runSplitPairOn(BandSplitPass& a, BandSplitPass& b)
{
    splitPairKernels[(followMid ? 2 : 0) + (followLow ? 1 : 0)](a, b);
}

} // namespace

void runBandSplitPair(BandSplitPass& a, BandSplitPass& b, bool followMid, bool followLow)
{
    if (a.n != b.n) {
        runBandSplit(a, followMid, followLow);
        runBandSplit(b, followMid, followLow);
    } else if (followMid && followLow) {
        runSplitPairOn<true, true>(a, b);
    } else if (followMid) {
        runSplitPairOn<true, false>(a, b);
    } else if (followLow) {
        runSplitPairOn<false, true>(a, b);
    } else {
        runSplitPairOn<false, false>(a, b);
    }
}

void runBandSplit(BandSplitPass& pass, bool followMid, bool followLow)
{
    if (followMid && followLow)
        runSplitOn<true, true>(pass);
    else if (followMid)
        runSplitOn<true, false>(pass);
    else if (followLow)
        runSplitOn<false, true>(pass);
    else
        runSplitOn<false, false>(pass);
}

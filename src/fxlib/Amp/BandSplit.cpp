#include "Amp/BandSplit.h"

#include "Common/Dynamics.h"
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

// Two channels' passes of the same length in one loop, each with its own
// samplers and envelopes and the float operations of runSplit: the two
// channels' recursions overlap as well.
template <bool followMid, bool followLow>
[[gnu::always_inline]] inline void runSplitPair(BandSplitPass& a, BandSplitPass& b)
{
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

const platform::Isa isa = platform::registerKernel("BandSplit", {platform::Isa::Avx2, platform::Isa::Avx512});

template <bool followMid, bool followLow>
void runSplitOn(BandSplitPass& pass)
{
    switch (isa) {
    case platform::Isa::Avx512: runSplitAvx512<followMid, followLow>(pass); break;
    case platform::Isa::Avx2: runSplitAvx2<followMid, followLow>(pass); break;
    default: runSplitBaseline<followMid, followLow>(pass); break;
    }
}

template <bool followMid, bool followLow>
void runSplitPairOn(BandSplitPass& a, BandSplitPass& b)
{
    switch (isa) {
    case platform::Isa::Avx512: runSplitPairAvx512<followMid, followLow>(a, b); break;
    case platform::Isa::Avx2: runSplitPairAvx2<followMid, followLow>(a, b); break;
    default: runSplitPairBaseline<followMid, followLow>(a, b); break;
    }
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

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

} // namespace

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

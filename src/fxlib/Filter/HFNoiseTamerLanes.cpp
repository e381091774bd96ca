/*
 * Computes the hiss tamers' filter targets and biquad coefficients for a run of samples, several
 * lanes at a time. Two jobs turn followed levels into a corner or a shelf cut, and two turn
 * per-sample values into coefficients already divided by a0. Each public function passes its job
 * to a kernel holding baseline, AVX2 and AVX-512 builds of one shared body. Loops advance by whole
 * lane groups, so arrays need room for n rounded up to the lane count: 9 samples on 8 lanes touch
 * 16 entries.
 */
#include "Filter/HFNoiseTamerLanes.h"

#include "Common/LaneMath.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cstring>

namespace hisstamer {
namespace {

using platform::Isa;

// The lane types pass between functions that are all inlined into the
// kernels compiled for their instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

// Lane-wise square root, correctly rounded as the scalar one is.
template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> squareRoot(platform::FloatsOf<isa> v)
{
    // Works in place on the by-value parameter, so the caller's lanes keep their value.
    platform::LaneOps<isa>::squareRoot(v);
    return v;
}

// r^gamma as hisstamer::ratioPower: 0 where r is not above 0.
template <class V>
[[gnu::always_inline]] inline V ratioPower(V r, float gamma)
{
    // Both choices are computed in every lane; the select drops the logarithm where r is zero,
    // negative or NaN.
    return lanes::select<V>(r > 0.0f, lanes::exp2(gamma * lanes::log2(r)), V{});
}

// std::min(a, b): b where b < a, else a.
template <class V>
[[gnu::always_inline]] inline V smaller(V a, V b)
{
    return lanes::select<V>(b < a, b, a);
}

// One body per job, a loop over the set's lanes; the kernel below picks it by
// the job's type.
template <Isa isa>
[[gnu::always_inline]] inline void body(const CornerTargets& job)
{
    using V = platform::FloatsOf<isa>;
    constexpr int W = platform::lanesOf(isa);
    // Keeps corners below half the sample rate: 23520 at a rate of 48000.
    const float highest = 0.49f * job.rate;
    const V open = lanes::splat<V>(std::min(job.base * job.openRatio, highest));
    const float rise = job.openRatio - 1.0f;
    for (int i = 0; i < job.n; i += W) {
        const V r = platform::loadFloats<isa>(job.envelope + i) / job.threshold;
        // With base 2000, openRatio 5 and gamma 1, r = 0.5 gives 2000 * (1 + 4 * 0.5) = 6000. At r
        // = 1 this meets the open corner, so the switch there makes no jump.
        const V bent = smaller(job.base * (1.0f + rise * ratioPower(r, job.gamma)), lanes::splat<V>(highest));
        platform::storeFloats<isa>(job.out + i, lanes::select<V>(r > 1.0f, open, bent));
    }
}

template <Isa isa>
[[gnu::always_inline]] inline void body(const ShelfTargets& job)
{
    using V = platform::FloatsOf<isa>;
    constexpr int W = platform::lanesOf(isa);
    for (int i = 0; i < job.n; i += W) {
        const V r = platform::loadFloats<isa>(job.envelope + i) / job.threshold;
        // The cut shrinks as the level nears the threshold: with maxReductionDb -60 and gamma 1, r
        // = 0.25 gives -45. Above the threshold it is zero, since the formula would change sign.
        const V cut = job.maxReductionDb * (1.0f - ratioPower(r, job.gamma));
        platform::storeFloats<isa>(job.out + i, lanes::select<V>(r > 1.0f, V{}, cut));
    }
}

template <Isa isa>
[[gnu::always_inline]] inline void body(const LowPassDesigns& job)
{
    using V = platform::FloatsOf<isa>;
    constexpr int W = platform::lanesOf(isa);
    const float twiceQ = 2.0f * job.q;
    for (int i = 0; i < job.n; i += W) {
        const V sinw = platform::loadFloats<isa>(job.sinw + i);
        const V cosw = platform::loadFloats<isa>(job.cosw + i);
        const V alpha = sinw / twiceQ;
        // A = 1 at 0 dB, and 1 k is k.
        const V k = 1.0f - cosw;
        const V a0 = 1.0f + alpha;
        // The three b terms add up to the same value as 1 + a1 + a2, so the gain at 0 Hz is 1.
        // With cosw 0, sinw 1 and q 0.5 they are 0.25, 0.5 and 0.25.
        platform::storeFloats<isa>(job.coefficients[0] + i, (k / 2.0f) / a0);
        platform::storeFloats<isa>(job.coefficients[1] + i, k / a0);
        platform::storeFloats<isa>(job.coefficients[2] + i, (k / 2.0f) / a0);
        platform::storeFloats<isa>(job.coefficients[3] + i, (-2.0f * cosw) / a0);
        platform::storeFloats<isa>(job.coefficients[4] + i, (1.0f - alpha) / a0);
    }
}

template <Isa isa>
[[gnu::always_inline]] inline void body(const HighShelfDesigns& job)
{
    using V = platform::FloatsOf<isa>;
    constexpr int W = platform::lanesOf(isa);
    const float cs = job.cosw;
    const float halfSin = job.sinw / 2.0f;
    const float S = job.q * 0.25f;
    // q must be above 0, and up to 4 it keeps slope non-negative, so the root below takes at least
    // 2 for positive A.
    const float slope = 1.0f / S - 1.0f;
    for (int i = 0; i < job.n; i += W) {
        const V A = platform::loadFloats<isa>(job.A + i);
        const V alpha = halfSin * squareRoot<isa>((A + 1.0f / A) * slope + 2.0f);
        const V sA2 = 2.0f * squareRoot<isa>(A) * alpha;
        const V up = A + 1.0f, down = A - 1.0f;
        // At A = 1, down is 0 and the b and a rows match, so the section passes its input
        // unchanged.
        const V a0 = up - down * cs + sA2;
        platform::storeFloats<isa>(job.coefficients[0] + i, (A * (up + down * cs + sA2)) / a0);
        platform::storeFloats<isa>(job.coefficients[1] + i, (-2.0f * A * (down + up * cs)) / a0);
        platform::storeFloats<isa>(job.coefficients[2] + i, (A * (up + down * cs - sA2)) / a0);
        platform::storeFloats<isa>(job.coefficients[3] + i, (2.0f * (down - up * cs)) / a0);
        platform::storeFloats<isa>(job.coefficients[4] + i, (up - down * cs - sA2) / a0);
    }
}

template <class Job>
[[gnu::flatten]] void runBaseline(const Job& job)
{
    body<Isa::Baseline>(job);
}
// Flattening pulls the body and its helpers into this function, so they are built for its target.
template <class Job>
[[gnu::target("avx2"), gnu::flatten]] void runAvx2(const Job& job)
{
    body<Isa::Avx2>(job);
}
template <class Job>
[[gnu::target("avx512f"), gnu::flatten]] void runAvx512(const Job& job)
{
    body<Isa::Avx512>(job);
}

template <class Job>
const platform::Kernel<void(const Job&)> kernel{"HFNoiseTamer.lanes", runBaseline<Job>, runAvx2<Job>,
                                                runAvx512<Job>};

} // namespace

void cornerTargets(const CornerTargets& job)
{
    kernel<CornerTargets>(job);
}

void shelfTargets(const ShelfTargets& job)
{
    kernel<ShelfTargets>(job);
}

void lowPassDesigns(const LowPassDesigns& job)
{
    kernel<LowPassDesigns>(job);
}

// A varies per sample, while cosw, sinw and q hold for the whole job, so a moved corner needs a
// new job.
void highShelfDesigns(const HighShelfDesigns& job)
{
    kernel<HighShelfDesigns>(job);
}

} // namespace hisstamer

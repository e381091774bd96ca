// The AVX2 kernels of FilterSeries (FilterSeriesLanes.h).
#include "Common/filters/FilterSeriesLanes.h"

namespace filterseries {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The flatten attribute inlines the shared templates into each kernel, so that they are compiled
// for the function's AVX2 target; a call left out of line would be built for the baseline set.
[[gnu::target("avx2"), gnu::flatten]] void runGroupAvx2(Link* links, int count, const float* in, float* out, int n)
{
    runGroupOf(links, count, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runWaveAvx2(Link* links, int count, const float* in, float* out, int n)
{
    runWaveOf<Avx2Lanes>(kindsOf(links, count), links, count, in, out, n);
}

// Both channels' runs share one wave where they fit its lanes.
[[gnu::target("avx2"), gnu::flatten]] void runPairRunAvx2(Link* linksA, Link* linksB, int count, bool wave,
                                                          const float* inA, float* outA, const float* inB,
                                                          float* outB, int n)
{
    // A shared wave needs a lane for each link of both channels, hence 2 * count: with eight
    // lanes, four links a channel would fit and five would not. Where they don't fit, wave is
    // handed on unchanged, even if count alone met the threshold.
    if ((wave || count >= kShortestPairWave) && 2 * count <= Avx2Lanes::W)
        runWavePairOf<Avx2Lanes>(kindsOf(linksA, count) | kindsOf(linksB, count), linksA, linksB, count, inA, outA,
                                 inB, outB, n);
    else
        runPairRunOf<Avx2Lanes>(linksA, linksB, count, wave, inA, outA, inB, outB, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runBranchesAvx2(Branches& net, const float* in, float* out, int n)
{
    runBranchesOf<Avx2Lanes>(kindsOf(net), net, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runBranchesTwinAvx2(Branches& netA, Branches& netB, const float* inA,
                                                               float* outA, const float* inB, float* outB, int n)
{
    // The union of both networks' kinds, since one run steps both and a kind may occur in only one
    // of them.
    runBranchesTwinOf<Avx2Lanes>(kindsOf(netA) | kindsOf(netB), netA, netB, inA, outA, inB, outB, n);
}

#pragma GCC diagnostic pop

} // namespace

// Filled by position, so the order must follow SetKernels' members.
constinit const SetKernels avx2Kernels{runGroupAvx2, runWaveAvx2, runPairRunAvx2, runBranchesAvx2,
                                       runBranchesTwinAvx2};

} // namespace filterseries

// The AVX2 kernels of FilterSeries (FilterSeriesLanes.h).
#include "Common/filters/FilterSeriesLanes.h"

namespace filterseries {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::target("avx2"), gnu::flatten]] void runGroupAvx2(Link* links, int count, const float* in, float* out, int n)
{
    runGroupOf(links, count, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runWaveAvx2(Link* links, int count, const float* in, float* out, int n)
{
    runWaveOf<Avx2Lanes>(kindsOf(links, count), links, count, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runWavePairAvx2(Link* linksA, Link* linksB, int count, const float* inA,
                                                           float* outA, const float* inB, float* outB, int n)
{
    runWavePairOf(kindsOf(linksA, count) | kindsOf(linksB, count), linksA, linksB, count, inA, outA, inB, outB, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runWaveTwinAvx2(Link* linksA, Link* linksB, int count, const float* inA,
                                                           float* outA, const float* inB, float* outB, int n)
{
    runWaveTwinOf<Avx2Lanes>(kindsOf(linksA, count) | kindsOf(linksB, count), linksA, linksB, count, inA, outA, inB,
                             outB, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runBranchesAvx2(Branches& net, const float* in, float* out, int n)
{
    runBranchesOf<Avx2Lanes>(kindsOf(net), net, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runBranchesTwinAvx2(Branches& netA, Branches& netB, const float* inA,
                                                               float* outA, const float* inB, float* outB, int n)
{
    runBranchesTwinOf<Avx2Lanes>(kindsOf(netA) | kindsOf(netB), netA, netB, inA, outA, inB, outB, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runPairGroupAvx2(Link* a, Link* b, int count, const float* inA,
                                                            float* outA, const float* inB, float* outB, int n)
{
    runPairGroupOf(a, b, count, inA, outA, inB, outB, n);
}

#pragma GCC diagnostic pop

} // namespace filterseries

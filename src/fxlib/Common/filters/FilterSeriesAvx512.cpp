// The AVX-512 kernels of FilterSeries (FilterSeriesLanes.h).
#include "Common/filters/FilterSeriesLanes.h"

namespace filterseries {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// runGroupOf takes no lane type, unlike the templates below: what makes this an AVX-512 kernel is
// the function's target alone, which reaches the template's code because flatten inlines it.
[[gnu::target("avx512f"), gnu::flatten]] void runGroupAvx512(Link* links, int count, const float* in, float* out,
                                                             int n)
{
    runGroupOf(links, count, in, out, n);
}

// On a cache line of its own: where the code before it grows, its loops
// move against the lines and the EQs' waves step measurably slower.
[[gnu::target("avx512f"), gnu::flatten, gnu::aligned(64)]] void runWaveAvx512(Link* links, int count, const float* in,
                                                                              float* out, int n)
{
    runWaveOf<Avx512Lanes>(kindsOf(links, count), links, count, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runPairRunAvx512(Link* linksA, Link* linksB, int count, bool wave,
                                                               const float* inA, float* outA, const float* inB,
                                                               float* outB, int n)
{
    // No test for a shared wave comes first, unlike in the AVX2 kernel: runPairRunOf gets the run
    // whatever its count.
    runPairRunOf<Avx512Lanes>(linksA, linksB, count, wave, inA, outA, inB, outB, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runBranchesAvx512(Branches& net, const float* in, float* out, int n)
{
    runBranchesOf<Avx512Lanes>(kindsOf(net), net, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runBranchesTwinAvx512(Branches& netA, Branches& netB,
                                                                    const float* inA, float* outA, const float* inB,
                                                                    float* outB, int n)
{
    // Low passes in netA alone and high passes in netB alone give a mask with both kinds.
    runBranchesTwinOf<Avx512Lanes>(kindsOf(netA) | kindsOf(netB), netA, netB, inA, outA, inB, outB, n);
}

#pragma GCC diagnostic pop

} // namespace

// Constant-initialised, so the table is ready before any dynamic initialisation runs. The kernels
// have internal linkage and are reached from other files through these pointers; a caller must
// know that the processor has AVX-512F before it calls one.
constinit const SetKernels avx512Kernels{runGroupAvx512, runWaveAvx512, runPairRunAvx512, runBranchesAvx512,
                                         runBranchesTwinAvx512};

} // namespace filterseries

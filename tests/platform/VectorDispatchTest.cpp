/*
 * Checks how the instruction set for vector code is chosen and how a kernel picks one of its
 * versions by it. A cap given as text can lower the machine's set, and the result is the active
 * set that kernels are measured against. Kernels also appear in a registry with the versions they
 * have and the one they run. The expectations are written relative to the active set, so the tests
 * hold on machines of different width.
 */
#include "platform/VectorDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::Isa;

// A null cap means none is set, and a name that matches no set, such as "sse4", is ignored.
// Otherwise the lower of machine and cap wins: an AVX2 machine with cap "avx512" stays at AVX2.
TEST(VectorDispatch, LumoraIsaCapsTheMachineAndNeverRaisesIt)
{
    struct Case {
        Isa machine;
        const char* cap;
        Isa runs;
    };
    const Case cases[] = {
        {Isa::Avx512, nullptr, Isa::Avx512},  {Isa::Avx512, "avx2", Isa::Avx2},
        {Isa::Avx512, "baseline", Isa::Baseline}, {Isa::Avx2, "avx512", Isa::Avx2},
        {Isa::Avx2, "avx2", Isa::Avx2},        {Isa::Baseline, "avx2", Isa::Baseline},
        {Isa::Avx2, "AVX2", Isa::Avx2},        {Isa::Avx2, "sse4", Isa::Avx2},
        {Isa::Avx2, "", Isa::Avx2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::cappedIsa(c.machine, c.cap), c.runs)
            << platform::isaName(c.machine) << " capped by " << (c.cap ? c.cap : "(unset)");
    // Holds for the real process too, whatever cap it was started with.
    EXPECT_LE(platform::activeIsa(), platform::machineIsa());
}

TEST(VectorDispatch, NamesRoundTripAndRegistersHoldTheirSetsWidth)
{
    for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
        Isa parsed = Isa::Baseline;
        ASSERT_TRUE(platform::parseIsa(platform::isaName(isa), parsed));
        EXPECT_EQ(parsed, isa);
    }
    // Lanes are four-byte floats, so 4, 8 and 16 lanes fill the 16, 32 and 64 bytes asserted below
    // at compile time.
    EXPECT_EQ(platform::lanesOf(Isa::Baseline), 4);
    EXPECT_EQ(platform::lanesOf(Isa::Avx2), 8);
    EXPECT_EQ(platform::lanesOf(Isa::Avx512), 16);
    static_assert(sizeof(platform::FloatsOf<Isa::Baseline>) == 16);
    static_assert(sizeof(platform::FloatsOf<Isa::Avx2>) == 32);
    static_assert(sizeof(platform::FloatsOf<Isa::Avx512>) == 64);
}

Isa runsBaseline()
{
    return Isa::Baseline;
}
Isa runsAvx2()
{
    return Isa::Avx2;
}
Isa runsAvx512()
{
    return Isa::Avx512;
}

TEST(VectorDispatch, AKernelRunsTheWidestVersionItHasUpToTheActiveSet)
{
    const Isa active = platform::activeIsa();
    // Versions are given from baseline upwards; a null pointer marks one the kernel does not have.
    const platform::Kernel<Isa()> full{"test.full", runsBaseline, runsAvx2, runsAvx512};
    EXPECT_EQ(full(), active);
    EXPECT_EQ(full.isa(), active);

    // Only an AVX-512 version besides the baseline: AVX2 machines run the baseline.
    const platform::Kernel<Isa()> wideOnly{"test.wideOnly", runsBaseline, nullptr, runsAvx512};
    EXPECT_EQ(wideOnly(), active == Isa::Avx512 ? Isa::Avx512 : Isa::Baseline);

    const platform::Kernel<Isa()> plain{"test.plain", runsBaseline, nullptr, nullptr};
    EXPECT_EQ(plain(), Isa::Baseline);
}

TEST(VectorDispatch, EveryKernelIsListedOnceWithTheSetItRuns)
{
    // Registering a name again must not add a second entry.
    platform::registerKernel("test.twice", {Isa::Avx2});
    platform::registerKernel("test.twice", {Isa::Avx2});
    const auto kernels = platform::registeredKernels();
    EXPECT_EQ(std::count_if(kernels.begin(), kernels.end(), [](const auto& k) { return k.name == "test.twice"; }), 1);
    // The library's own kernels registered themselves before main.
    const auto head = std::find_if(kernels.begin(), kernels.end(),
                                   [](const auto& k) { return k.name == "PartitionedConvolver.head"; });
    ASSERT_NE(head, kernels.end());
    // This kernel has a version for each set, as the next check confirms, so it runs exactly the
    // active one.
    EXPECT_EQ(head->runs, platform::activeIsa());
    EXPECT_EQ(head->versions, (std::vector<Isa>{Isa::Baseline, Isa::Avx2, Isa::Avx512}));
    for (const auto& k : kernels)
        EXPECT_LE(k.runs, platform::activeIsa()) << k.name;
    // rfind with position 0 can match only at the start, so this asks whether the summary begins
    // with the active set's name.
    EXPECT_EQ(platform::dispatchSummary().rfind(platform::isaName(platform::activeIsa()), 0), 0u);
}

} // namespace

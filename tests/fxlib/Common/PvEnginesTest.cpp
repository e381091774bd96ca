// What the four phase-vocoder engines share: the output is one stream
// whatever the block lengths (the state survives every change of length, an
// empty block does nothing, long blocks are not garbled), process never
// allocates, and reset clears.
#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/pitch/PvPitchShiftWhammy.h"
#include "Common/pitch/PvSmoothAttack.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each engine at a setting that exercises its hop (shifting where it can).
void shift(PvPitchShiftDn& e) { e.setSemitone(-12.0f); }
void shift(PvPitchShiftUp& e) { e.setSemitone(12.0f); }
void shift(PvPitchShiftWhammy& e) { e.setSemitone(7.0f); }
void shift(PvSmoothAttack& e) { e.setAttack(0.3f); }

template <class Engine>
class PvEngine : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;

    static void prepare(Engine& e, float rate)
    {
        e.setSampleRate(rate);
        e.reset();
        shift(e);
    }

    // The output for a pattern of block lengths cycled over the input.
    static std::vector<float> render(const std::vector<float>& input, const std::vector<int>& lengths, float rate)
    {
        Engine e;
        prepare(e, rate);
        std::vector<float> out(input.size());
        size_t done = 0;
        for (size_t call = 0; done < input.size(); ++call) {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(lengths[call % lengths.size()]),
                                                            input.size() - done));
            std::vector<float> block(input.begin() + static_cast<long>(done), input.begin() + static_cast<long>(done) + n);
            e.process(block.data(), block.data(), n);
            std::copy_n(block.begin(), n, out.begin() + static_cast<long>(done));
            done += static_cast<size_t>(n);
        }
        return out;
    }
};

using Engines = ::testing::Types<PvPitchShiftDn, PvPitchShiftUp, PvPitchShiftWhammy, PvSmoothAttack>;
TYPED_TEST_SUITE(PvEngine, Engines);

TYPED_TEST(PvEngine, OutputIsOneStreamWhateverTheBlockLengths)
{
    // At the core rate and through the resampling around it.
    for (float rate : {44100.0f, 48000.0f}) {
        const auto input = testsig::guitar(static_cast<int>(rate), rate);
        const auto reference = TestFixture::render(input, {256}, rate);
        ASSERT_GT(testsig::rms(reference), 0.01);
        // Long blocks (past what fixed rings of two frames hold), lengths that
        // change every call, lengths that are no multiple of any hop, and
        // empty blocks, which do nothing.
        const std::vector<std::vector<int>> patterns = {
            {2048}, {4096}, {1, 7, 128, 4096, 33}, {100}, {64, 0, 200, 0, 33}, {3000, 5, 1}};
        for (const auto& lengths : patterns)
            ASSERT_EQ(TestFixture::render(input, lengths, rate), reference)
                << rate << " Hz, pattern starting " << lengths[0];
    }
}

TYPED_TEST(PvEngine, EmptyBlockLeavesTheOutputUntouched)
{
    TypeParam e;
    TestFixture::prepare(e, 48000.0f);
    std::vector<float> in(256, 0.5f), out(256, 0.0f);
    e.process(in.data(), out.data(), 256);
    float sentinel = 123.0f;
    e.process(in.data(), &sentinel, 0);
    EXPECT_EQ(sentinel, 123.0f);
}

TYPED_TEST(PvEngine, ProcessNeverAllocatesAtAnyBlockLength)
{
    TypeParam e;
    TestFixture::prepare(e, 48000.0f);
    auto input = testsig::guitar(48000, 48000.0f);
    std::vector<float> out(input.size());
    // Up to the prepared maximum and past it (run in pieces).
    const int lengths[] = {1, 7, 128, 4096, 33, 4095, 2, 6000, 512, 1000};
    AllocationScope scope;
    size_t done = 0;
    for (size_t call = 0; done + 6000 < input.size(); ++call) {
        const int n = lengths[call % std::size(lengths)];
        e.process(input.data() + done, out.data() + done, n);
        done += static_cast<size_t>(n);
    }
    EXPECT_EQ(scope.count(), 0u);
    for (size_t i = 0; i < done; ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << i;
    EXPECT_GT(testsig::rms(out), 0.01);
}

TYPED_TEST(PvEngine, ResetLeavesNothingOfThePastSignal)
{
    for (float rate : {44100.0f, 48000.0f}) {
        TypeParam used, fresh;
        TestFixture::prepare(used, rate);
        TestFixture::prepare(fresh, rate);
        auto input = testsig::guitar(24000, rate);
        used.process(input.data(), input.data(), static_cast<int>(input.size()));
        used.reset();
        // From here on the used engine answers silence as a fresh one does.
        std::vector<float> a(8192, 0.0f), b(8192, 0.0f);
        for (int t = 0; t < 8192; t += 128) {
            used.process(a.data() + t, a.data() + t, 128);
            fresh.process(b.data() + t, b.data() + t, 128);
        }
        EXPECT_EQ(a, b) << "rate " << rate;
        EXPECT_LT(testsig::rms(a), 1e-6) << "rate " << rate;
    }
}

// A host that hands blocks too short for one core sample of their own (one
// sample at 96 kHz maps onto 0.46 of one) still gets its signal through.
TYPED_TEST(PvEngine, SingleSampleBlocksAtHighRatesStillSound)
{
    TypeParam e;
    TestFixture::prepare(e, 96000.0f);
    auto input = testsig::sine(220.0f, 0.5f, 48000, 96000.0f);
    for (size_t i = 0; i < input.size(); ++i)
        e.process(&input[i], &input[i], 1);
    EXPECT_GT(testsig::rms(input, 24000), 0.05);
}

} // namespace

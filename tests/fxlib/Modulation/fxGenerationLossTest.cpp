/*
 * Tests a tape-style effect from its control laws up to its audio. The laws are read straight from
 * static functions, and the wet path is rebuilt by hand from a rate reducer, a fixed delay and
 * eight filters, then compared sample by sample. The helper that builds an instance sets the
 * parameters before any audio runs, so the tests can tell a target from the smoothed value still
 * at its start. The random part is pinned down by a seed.
 */
#include "Modulation/fxGenerationLoss.h"
#include "Modulation/FxSampleRateChanger.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vhs = fxGenerationLoss;

class VhsTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    // As a member, this keeps flush-to-zero in force for the whole test body, because a new
    // fixture is built for each test.
    platform::ScopedFlushToZero ftz_;
};

// A new instance at the rate with some parameters set before it first runs,
// switched on past its fades.
std::unique_ptr<Vhs> prepared(float rate, std::initializer_list<std::pair<int, float>> settings)
{
    // The global rate is set before the object exists, so code that reads it during construction
    // sees the same rate that prepare receives.
    LibCommon::sampleRate = rate;
    auto fx = std::make_unique<Vhs>();
    fx->prepare(rate, fx->maxBlockSize());
    for (const auto& [index, value] : settings)
        fx->setParameter(index, value);
    fx->powerOn(true);
    return fx;
}

TEST_F(VhsTest, ToneLawsAtTheirDocumentedPoints)
{
    const struct {
        float v;
        Vhs::Tone1 t;
    } ones[] = {{0.0f, {210, 0.41f, 22, 700}},         {0.5f, {2000, 0.44f, 22.9f, 5000}},
                {0.55f, {2700, 0.444f, 19.32f, 5200}}, {0.75f, {5500, 0.5f, 5, 6000}},
                {1.0f, {10000, 0.9f, 0, 85}},          {1.1f, {10000, 0.9f, 0, 85}}};
    // Between 0.5 and 0.75 the low-pass frequency and both peak values run in straight lines: 0.55
    // is a fifth of the way, so 2000 + 0.2 * 3500 = 2700 Hz and 22.9 - 0.2 * 17.9 = 19.32 dB.
    // Above 1 the law holds its end values.
    for (const auto& row : ones) {
        const Vhs::Tone1 t = Vhs::tone1(row.v);
        EXPECT_NEAR(t.lowPassHz, row.t.lowPassHz, 0.01f) << row.v;
        EXPECT_NEAR(t.lowPassQ, row.t.lowPassQ, 1e-5f) << row.v;
        EXPECT_NEAR(t.peakDb, row.t.peakDb, 1e-4f) << row.v;
        EXPECT_NEAR(t.peakHz, row.t.peakHz, 0.01f) << row.v;
    }
    const struct {
        float v;
        Vhs::Tone2 t;
    } twos[] = {{0.0f, {0, 25, 0, 100}},       {0.25f, {9.8f, 200, 3.6f, 300}},  {0.5f, {9.8f, 500, 4.4f, 1000}},
                {0.55f, {9.8f, 650, 4.42f, 1176}}, {1.0f, {9.8f, 2000, 4.6f, 2760}}};
    // From 0.5 to 1 these values are linear too: 0.55 is a tenth of the way, so the high-pass is
    // at 500 + 0.1 * 1500 = 650 Hz. The shelf stays at 9.8 dB from 0.25 on.
    for (const auto& row : twos) {
        const Vhs::Tone2 t = Vhs::tone2(row.v);
        EXPECT_NEAR(t.shelfDb, row.t.shelfDb, 1e-4f) << row.v;
        EXPECT_NEAR(t.highPassHz, row.t.highPassHz, 0.01f) << row.v;
        EXPECT_NEAR(t.peakDb, row.t.peakDb, 1e-4f) << row.v;
        EXPECT_NEAR(t.peakHz, row.t.peakHz, 0.01f) << row.v;
    }
}

TEST_F(VhsTest, DefaultsRatesAndTexts)
{
    auto fx = prepared(44100.0f, {});
    EXPECT_EQ(fx->getNumParameters(), 7);
    EXPECT_FLOAT_EQ(fx->wow(0).rateTarget, 0.5125f);
    EXPECT_FLOAT_EQ(fx->flutter(1).rateTarget, 10.0f);
    // No block has run yet, so the smoothed rates are still at their starting values although the
    // targets have moved on.
    EXPECT_EQ(fx->wow(0).rate, 0.4f);
    EXPECT_EQ(fx->flutter(0).rate, 2.0f);
    EXPECT_EQ(fx->reducer(0).targetRate(), 4000.0f);
    EXPECT_FLOAT_EQ(fx->centreDelaySamples(), 0.00465f * 44100.0f);
    EXPECT_FALSE(fx->noiseOn());
    const struct {
        // The law is made of pieces: the first two points fit 0.35 + 0.65 * v, while the later
        // ones rise faster.
        float v, hz;
    } wows[] = {{0.01f, 0.3565f}, {0.25f, 0.5125f}, {0.5f, 2.0f}, {0.75f, 3.0f}, {1.0f, 5.5f}};
    for (const auto& row : wows)
        EXPECT_NEAR(Vhs::wowRateHz(row.v), row.hz, 1e-5f) << row.v;
    // Off below 0.01: no range, a slow rate.
    fx->setParameter(Vhs::kWow, 0.005f);
    fx->setParameter(Vhs::kFlutter, 0.0f);
    EXPECT_EQ(fx->wow(0).rateTarget, 0.01f);
    EXPECT_EQ(fx->wow(0).high, 0.0f);
    EXPECT_EQ(fx->flutter(1).rateTarget, 0.005f);
    EXPECT_EQ(fx->flutter(1).low, 0.0f);

    EXPECT_EQ(fx->getParameterText(Vhs::kNoise, 0.5f), L"Filter on");
    EXPECT_EQ(fx->getParameterText(Vhs::kNoise, 0.49f), L"Filter off");
    EXPECT_EQ(fx->getParameterText(Vhs::kNoise), L"Filter off");
    EXPECT_EQ(fx->getParameterText(Vhs::kMix), L"6.0");
    EXPECT_EQ(fx->getParameterTypeAndValueList(Vhs::kNoise), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
}

TEST_F(VhsTest, WithoutWowFlutterAndNoiseTheWetPathIsTheReducedInputDelayedAndFiltered)
{
    const float fs = 48000.0f;
    auto fx = prepared(fs, {{Vhs::kWow, 0.0f}, {Vhs::kFlutter, 0.0f}, {Vhs::kMix, 1.0f}});
    // The same reducer and filters, by hand.
    FxSampleRateChanger reducer;
    reducer.powerOn(true);
    reducer.prepare(fs, reducer.maxBlockSize());
    reducer.setParameter(FxSampleRateChanger::kRate, 0.73f);
    // The order of this array is the order of the chain. The first three sections have fixed
    // settings, and the rest take theirs from the two tone laws at 0.55, the knob value the effect
    // has to be at since the test leaves its tone knobs alone.
    std::array<FiltBiquad, 8> filters;
    filters[0].setHP(0.0f, 22.0f, 0.7f, fs);
    filters[1].setPK(10.7f, 267.0f, 0.3f, fs);
    filters[2].setLP(0.0f, 6200.0f, 0.9f, fs);
    const Vhs::Tone1 t1 = Vhs::tone1(0.55f);
    filters[3].setLP(0.0f, t1.lowPassHz, t1.lowPassQ, fs);
    filters[4].setPK(t1.peakDb, t1.peakHz, 0.47f, fs);
    const Vhs::Tone2 t2 = Vhs::tone2(0.55f);
    filters[5].setHP(0.0f, t2.highPassHz, 0.7f, fs);
    filters[6].setPK(t2.peakDb, t2.peakHz, 0.7f, fs);
    filters[7].setHS(t2.shelfDb, 12000.0f, 2.0f, fs);

    // The effect's power fade takes its first two blocks, in which its
    // reducer does not run yet.
    chorustest::runOneChannel(*fx, std::vector<float>(40 * 128, 0.0f));
    // Two blocks fewer than the effect gets, so both reducers have run equally long and hold the
    // same phase when the guitar starts.
    testsig::runBlocks(reducer, std::vector<float>(38 * 128, 0.0f));
    const auto in = testsig::guitar(48000, fs);
    const auto out = chorustest::runOneChannel(*fx, in);
    std::vector<float> reduced = testsig::runBlocks(reducer, in);
    // 4.65 ms is 223.2 samples: 0.2 of the sample 224 back, 0.8 of 223.
    std::vector<float> wet(in.size(), 0.0f);
    // Starting at 224 keeps the older index from going below zero; the samples before that stay
    // silent.
    for (size_t i = 224; i < in.size(); ++i)
        wet[i] = 0.2f * reduced[i - 224] + 0.8f * reduced[i - 223];
    for (auto& f : filters)
        f.vDSP_process(wet.data(), wet.data(), static_cast<unsigned>(wet.size()));
    // The first half second is left out of the comparison, and the small tolerance allows for
    // rounding differences between the two paths.
    for (size_t i = 24000; i < in.size(); ++i)
        ASSERT_NEAR(out[i], Vhs::kWetGain * wet[i], 2e-5f) << i;
}

TEST_F(VhsTest, MixZeroGivesTheInputAndAMonoBlockLeavesTheSecondChannelAlone)
{
    const float fs = 44100.0f;
    auto fx = prepared(fs, {{Vhs::kMix, 0.0f}});
    const auto in = testsig::guitar(44100, fs);
    const auto out = chorustest::runOneChannel(*fx, in);
    for (size_t i = 22050; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << i;
    // The first channel's rate has moved off its start of 0.4, which shows the modulation runs
    // even with the mix at 0. The second channel's state must be exactly as it began.
    EXPECT_GT(fx->wow(0).rate, 0.41f);
    EXPECT_EQ(fx->wow(1).rate, 0.4f);
    EXPECT_EQ(fx->flutter(1).counter, 0);
    EXPECT_EQ(fx->flutter(1).value, 0.0f);
}

TEST_F(VhsTest, TheLineHoldsTheDeepestSweepAtEveryRate)
{
    // The deepest read is 4.65 + 4.5 + 0.9 = 10.05 ms back. That is about 965 samples at 96 kHz,
    // which fits the minimum length of 1000, but 1929.6 at 192 kHz, where the line has to grow to
    // 1932.
    const struct {
        float rate;
        int length;
    } rows[] = {{44100.0f, 1000}, {96000.0f, 1000}, {192000.0f, 1932}, {384000.0f, 3862}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        auto fx = prepared(row.rate, {{Vhs::kWow, 1.0f}, {Vhs::kFlutter, 1.0f}, {Vhs::kNoise, 1.0f}});
        EXPECT_EQ(fx->lineLength(), row.length);
        EXPECT_LE(fx->centreDelaySamples() * (1.0f + (0.0045f + 0.0009f) / 0.00465f), row.length - 1.0f);
        const auto left = testsig::guitar(static_cast<int>(row.rate), row.rate, 1);
        const auto right = testsig::guitar(static_cast<int>(row.rate), row.rate, 7);
        const auto out = chorustest::runStereo(*fx, {left, right}, 512);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
}

TEST_F(VhsTest, TheSeedDecidesTheWanderingAndTheNoise)
{
    const float fs = 48000.0f;
    const auto in = testsig::guitar(24000, fs);
    auto run = [&](std::uint64_t seed) {
        auto fx = prepared(fs, {{Vhs::kNoise, 1.0f}, {Vhs::kWow, 1.0f}, {Vhs::kFlutter, 1.0f}});
        // The seed is set after prepare and before the first audio, so both runs with seed 5 start
        // from the same random state.
        fx->seedRandom(seed);
        return chorustest::runOneChannel(*fx, in);
    };
    EXPECT_EQ(run(5), run(5));
    EXPECT_NE(run(5), run(6));
}

} // namespace

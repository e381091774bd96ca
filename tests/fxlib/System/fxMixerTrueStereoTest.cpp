/*
 * Checks a mixer that keeps the stereo image of two paths: in stereo mode a pan is turned by
 * balanceFor into four weights that spread a path's two channels over the two outputs. In mono
 * mode, or rather with the mode knob at 0.2 here, a path is summed and panned linearly instead.
 * The tests compare the weights directly, then run constants through the harness and check the
 * mixed samples, where 1.000002 is the gain at the default level.
 */
#include "System/fxMixerTrueStereo.h"

#include "DualPathHarness.h"

#include <gtest/gtest.h>

namespace {

TEST(fxMixerTrueStereo, BalanceWeightsAtTheDocumentedPans)
{
    struct Row {
        float pan, ll, lr, rl, rr;
    };
    // The weights come from decibel figures, with straight lines of whole numbers at the pans
    // tested: -1 dB is 0.8913, -3 dB is 0.7079 and -12 dB is 0.2512. A figure of -60 dB stands for
    // no signal at all, since 10^(-60 / 20) = 0.001 would miss the 1e-4 tolerance.
    for (const Row r : {Row{0.0f, 1, 0, 1, 0}, Row{0.125f, 1, 0, 0.8913f, 0.2512f}, Row{0.25f, 1, 0, 0.7079f, 0.7079f},
                        Row{0.375f, 1, 0, 0.2512f, 0.8913f}, Row{0.5f, 1, 0, 0, 1}, Row{0.75f, 0.7079f, 0.7079f, 0, 1},
                        Row{1.0f, 0, 1, 0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "pan " << r.pan);
        std::array<float, 4> db{};
        const auto b = fxMixerTrueStereo::balanceFor(r.pan, db);
        EXPECT_NEAR(b.ll, r.ll, 1e-4f);
        EXPECT_NEAR(b.lr, r.lr, 1e-4f);
        EXPECT_NEAR(b.rl, r.rl, 1e-4f);
        EXPECT_NEAR(b.rr, r.rr, 1e-4f);
    }
    std::array<float, 4> db{};
    fxMixerTrueStereo::balanceFor(0.125f, db);
    EXPECT_EQ(db, (std::array<float, 4>{0.0f, -60.0f, -1.0f, -12.0f}));
    fxMixerTrueStereo::balanceFor(0.75f, db);
    EXPECT_EQ(db, (std::array<float, 4>{-3.0f, -3.0f, -60.0f, 0.0f}));
}

TEST(fxMixerTrueStereo, HardPansPutEachPathOnOneSideAndTheCentrePassesIt)
{
    fxMixerTrueStereo fx;
    DualPathHarness h(fx);
    h.fill(0, 0.5f);
    h.fill(1, 0.25f);
    h.fill(2, 0.125f);
    h.fill(3, 0.0625f);
    h.run(2);
    const float g = 1.000002f;
    EXPECT_NEAR(h.out[0].back(), g * (0.5f + 0.125f), 3e-6f);
    EXPECT_NEAR(h.out[1].back(), g * (0.25f + 0.0625f), 3e-6f);

    // With path A hard left and path B hard right, both channels of a path land on one side at
    // full weight: 0.75 on the left and 0.1875 on the right, before the gain.
    fx.setParameter(fxMixerTrueStereo::kPanA, 0.0f);
    fx.setParameter(fxMixerTrueStereo::kPanB, 1.0f);
    h.run(2);
    EXPECT_NEAR(h.out[0].back(), g * (0.5f + 0.25f), 3e-6f);
    EXPECT_NEAR(h.out[1].back(), g * (0.125f + 0.0625f), 3e-6f);
}

TEST(fxMixerTrueStereo, MonoModeSumsEachPathAndPansItLinearly)
{
    fxMixerTrueStereo fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixerTrueStereo::kMode, 0.2f);
    fx.setParameter(fxMixerTrueStereo::kPanA, 0.25f);
    h.fill(0, 0.5f);
    h.fill(1, 0.25f);
    h.fill(2, 0.125f);
    h.run(2);
    const float g = 1.000002f;
    // Path A sums to 0.75 and is split 0.75 to 0.25; path B holds 0.125 at the centre and is split
    // in half. Left is 0.5625 + 0.0625 = 0.625, right is 0.1875 + 0.0625 = 0.25.
    EXPECT_NEAR(h.out[0].back(), 0.75f * g * 0.75f + 0.5f * g * 0.125f, 3e-6f);
    EXPECT_NEAR(h.out[1].back(), 0.25f * g * 0.75f + 0.5f * g * 0.125f, 3e-6f);
}

TEST(fxMixerTrueStereo, OneChannelReadsOnlySlotsZeroAndTwo)
{
    // The engine passes no buffers in slots 1 and 3 for mono paths: each mono
    // path counts as both channels of its path.
    fxMixerTrueStereo fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixerTrueStereo::kPanA, 0.25f);
    h.fill(0, 0.5f);
    h.fill(2, 0.125f);
    float* ins[4] = {h.in[0].data(), nullptr, h.in[2].data(), nullptr};
    float* outs[4] = {h.out[0].data(), h.out[1].data(), nullptr, nullptr};
    FxCommon::ProcessParam p{1, h.n, ins, outs, ins};
    fx.process(p);
    const float g = 1.000002f;
    // Path A's 0.5 stands in for both of its channels at pan 0.25, so left gets 0.5 + 0.354 and
    // right 0.354; the centred path B adds 0.125 to both.
    EXPECT_NEAR(h.out[0].back(), g * (0.5f + 0.5f * 0.7079f) + g * 0.125f, 1e-4f);
    EXPECT_NEAR(h.out[1].back(), g * 0.5f * 0.7079f + g * 0.125f, 1e-4f);
}

TEST(fxMixerTrueStereo, TextsAndLevels)
{
    fxMixerTrueStereo fx;
    EXPECT_EQ(fx.getParameterText(fxMixerTrueStereo::kMode), L"Stereo Mode");
    EXPECT_EQ(fx.getParameterText(fxMixerTrueStereo::kMode, 0.3f), L"Mono Mode");
    EXPECT_EQ(fx.getParameterText(fxMixerTrueStereo::kPanA, 0.1f), L"40L");
    EXPECT_EQ(fx.getParameterText(fxMixerTrueStereo::kPanB, 0.3f), L"19L");
    EXPECT_EQ(fx.getParameterText(fxMixerTrueStereo::kLevelA), L"+0.0 dB");
    EXPECT_EQ(fx.getParameterText(fxMixerTrueStereo::kLevelA, 0.0f), L"-inf");
    // Index 5 is one past the last parameter; the text falls back to ten times the value with one
    // decimal.
    EXPECT_EQ(fx.getParameterText(5, 0.5f), L"5.0");
    EXPECT_EQ(fx.getNumParameters(), 5);
    fx.setParameter(fxMixerTrueStereo::kLevelB, 0.0f);
    DualPathHarness h(fx);
    h.fill(2, 1.0f);
    h.fill(3, 1.0f);
    h.run(2);
    EXPECT_EQ(h.out[0].back(), 0.0f);
    EXPECT_EQ(h.out[1].back(), 0.0f);
}

TEST(fxMixerTrueStereo, ANaNParameterTakesItsDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    fxMixerTrueStereo fx;
    for (int index = 0; index < fxMixerTrueStereo::kNumParams; ++index) {
        const float before = fx.getParameter(index);
        // Set away from the default first, so that keeping the previous value on NaN would fail
        // the comparison.
        fx.setParameter(index, 0.3f);
        fx.setParameter(index, nan);
        EXPECT_EQ(fx.getParameter(index), before) << index;
        EXPECT_EQ(fx.getParameterText(index, nan), fx.getParameterText(index)) << index;
    }
}

} // namespace

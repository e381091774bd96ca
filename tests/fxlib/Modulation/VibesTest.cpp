// The two vibes at the host rate: their knob laws, the voicing knots, the
// frozen sweep at depth 0, the mode switch and the fade from dry after reset.
#include "Modulation/FxUnivoxUniVibe.h"
#include "Modulation/FxVoodooVibeJR.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Vibes : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(Vibes, VoodooSpeedLawMeetsAtHalfTravel)
{
    FxVoodooVibeJR fx;
    EXPECT_FLOAT_EQ(fx.rateHz(), 2.18f);
    const std::pair<float, float> rows[] = {{0.0f, 0.9f}, {0.5f, 2.5f}, {0.6f, 4.0f}, {1.0f, 10.0f}};
    for (auto [v, hz] : rows) {
        fx.setParameter(FxVoodooVibeJR::kSpeed, v);
        EXPECT_NEAR(fx.rateHz(), hz, 1e-5f) << v;
    }
}

TEST_F(Vibes, VoodooVoicingKnotsAndTheLinesBetween)
{
    const struct {
        float v, k1, k2, b1, b2;
    } rows[] = {{0.0f, -0.02f, 0.0f, -0.98f, -0.999f},       {0.25f, -0.06f, -0.005f, -0.92f, -0.995f},
                {0.5f, -0.35f, -0.015f, -0.6f, -0.985f},     {0.75f, -0.7f, -0.03f, -0.15f, -0.97f},
                {1.0f, -0.8f, -0.04f, 0.1f, -0.95f},         {0.125f, -0.04f, -0.0025f, -0.95f, -0.997f},
                {0.875f, -0.75f, -0.035f, -0.025f, -0.96f}};
    for (const auto& row : rows) {
        const auto v = FxVoodooVibeJR::voicingAt(row.v);
        EXPECT_NEAR(v.k1, row.k1, 1e-6f) << row.v;
        EXPECT_NEAR(v.k2, row.k2, 1e-6f) << row.v;
        EXPECT_NEAR(v.b1, row.b1, 1e-6f) << row.v;
        EXPECT_NEAR(v.b2, row.b2, 1e-6f) << row.v;
    }
    FxVoodooVibeJR fx; // defaults to the 0.75 knot
    EXPECT_FLOAT_EQ(fx.voicing().b1, -0.15f);
}

TEST_F(Vibes, VoodooDepthZeroFreezesThePairs)
{
    // With the sweep frozen the effect is a fixed filter: an impulse gives
    // the same response wherever the sine stands.
    auto fx = testsig::makeActive<FxVoodooVibeJR>(48000.0f);
    fx->setParameter(FxVoodooVibeJR::kDepth, 0.0f);
    std::vector<float> in(8192, 0.0f);
    in[0] = 1.0f;
    const auto first = testsig::runMono(*fx, in);
    const auto second = testsig::runMono(*fx, std::vector<float>(20000, 0.0f));
    (void)second;
    const auto third = testsig::runMono(*fx, in);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(first[static_cast<size_t>(i)], third[static_cast<size_t>(i)], 1e-6f) << i;
}

TEST_F(Vibes, UniVibeSpeedModesAndTexts)
{
    FxUnivoxUniVibe fx;
    EXPECT_FLOAT_EQ(fx.lfoRateHz(), 4.5025f / 2.0f);
    fx.setParameter(FxUnivoxUniVibe::kSpeed, 0.0f);
    EXPECT_FLOAT_EQ(fx.lfoRateHz(), 0.0025f);
    EXPECT_FALSE(fx.chorus());
    EXPECT_FLOAT_EQ(fx.sweepOffset(), 0.042f);
    EXPECT_FLOAT_EQ(fx.mixTarget(), 1.0f);
    EXPECT_EQ(fx.getParameterText(FxUnivoxUniVibe::kMode), L"VIBRATO");
    fx.setParameter(FxUnivoxUniVibe::kMode, 0.5f);
    // Switching re-applies the intensity: in CHORUS it moves only the mix.
    EXPECT_TRUE(fx.chorus());
    EXPECT_FLOAT_EQ(fx.sweepOffset(), 0.04f);
    EXPECT_NEAR(fx.mixTarget(), 0.754147f, 1e-5f);
    EXPECT_FLOAT_EQ(fx.outputGain(), 1.4125376f);
    EXPECT_EQ(fx.getParameterText(FxUnivoxUniVibe::kMode), L"CHORUS");
    EXPECT_EQ(fx.getParameterText(FxUnivoxUniVibe::kMode, 0.2f), L"VIBRATO");
    fx.setParameter(FxUnivoxUniVibe::kIntensity, 1.0f);
    EXPECT_FLOAT_EQ(fx.sweepOffset(), 0.04f);
    EXPECT_NEAR(fx.mixTarget(), 0.9994f, 1e-4f);
}

TEST_F(Vibes, UniVibeStartsDryAfterReset)
{
    auto fx = testsig::makeActive<FxUnivoxUniVibe>(48000.0f);
    testsig::runMono(*fx, testsig::guitar(9600, 48000.0f));
    fx->reset();
    std::vector<float> in(4, 0.5f);
    const auto out = testsig::runMono(*fx, in);
    // The first sample is 99 % dry.
    EXPECT_NEAR(out[0], 0.5f, 0.5f * 0.011f * 2.0f);
}

} // namespace

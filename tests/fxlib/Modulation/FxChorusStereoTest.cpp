#include "Modulation/FxChorusStereo.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ChorusStereoTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(ChorusStereoTest, RateLawAndTheRightSideAtATenth)
{
    const struct {
        float value, hz;
    } rows[] = {{0.0f, 0.5f}, {0.2f, 0.692f}, {0.5f, 1.346f}, {1.0f, 9.2687f}};
    FxChorusStereo fx;
    for (const auto& row : rows) {
        fx.setParameter(FxChorusStereo::kRate, row.value);
        EXPECT_NEAR(fx.side(0).rateTarget(), row.hz, 5e-4) << row.value;
        EXPECT_FLOAT_EQ(fx.side(1).rateTarget(), fx.side(0).rateTarget() * 0.1f) << row.value;
    }
}

TEST_F(ChorusStereoTest, DefaultsDepthAndSpread)
{
    auto fx = chorustest::switchedOn<FxChorusStereo>(48000.0f);
    // Depth 1: 2 ms on both sides.
    EXPECT_FLOAT_EQ(fx->side(0).depthTarget(), 96.0f);
    EXPECT_FLOAT_EQ(fx->side(1).depthTarget(), 96.0f);
    EXPECT_FLOAT_EQ(fx->side(0).voiceDelay(0), 48000.0f * 0.022f);
    EXPECT_FLOAT_EQ(fx->side(1).voiceDelay(1), 48000.0f * 0.014f);
    const struct {
        float spread, left, right;
    } rows[] = {{0.7f, 0.85f, 0.15f}, {0.0f, 0.5f, 0.5f}, {1.0f, 1.0f, 0.0f}};
    for (const auto& row : rows) {
        fx->setParameter(FxChorusStereo::kSpread, row.spread);
        EXPECT_FLOAT_EQ(fx->pan(0), row.left) << row.spread;
        EXPECT_FLOAT_EQ(fx->pan(1), row.right) << row.spread;
    }
}

TEST_F(ChorusStereoTest, OneChannelIsTheFlatLeftChorusMixedHalfAndHalf)
{
    // Treble and bass at 0.5 are flat: the output is half the dry signal and
    // half a bare chorus side with the same voices.
    const float fs = 48000.0f;
    auto fx = chorustest::switchedOn<FxChorusStereo>(fs);
    ChorusSide side;
    side.prepare(fs, 0.026f);
    side.setVoices(2);
    side.setVoiceDelay(0, fs * 0.022f);
    side.setVoiceDelay(1, fs * 0.024f);
    side.setRateTarget(fx->side(0).rateTarget());
    side.setDepthTarget(fx->side(0).depthTarget());
    // Catch the bare side up with the effect's glides and oscillator (the
    // counter has not wrapped yet: it counts the samples run).
    const int ran = fx->side(0).counter();
    std::vector<float> scratch(static_cast<size_t>(ran));
    const std::vector<float> silence(static_cast<size_t>(ran), 0.0f);
    side.run(silence.data(), scratch.data(), ran);
    ASSERT_EQ(side.counter(), fx->side(0).counter());

    const auto x = testsig::guitar(8192, fs);
    const auto out = chorustest::runOneChannel(*fx, x);
    std::vector<float> wet(x.size());
    side.run(x.data(), wet.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(out[i], 0.5f * x[i] + 0.5f * wet[i], 1e-5f) << i;
}

TEST_F(ChorusStereoTest, FullSpreadSwapsTheWetSides)
{
    // Spread 1 puts the left wet signal on the second output only: a chorus
    // fed on the left alone comes out on the right as wet, on the left dry.
    auto fx = chorustest::switchedOn<FxChorusStereo>(48000.0f);
    fx->setParameter(FxChorusStereo::kSpread, 1.0f);
    const auto x = testsig::guitar(8192, 48000.0f);
    const auto out = chorustest::runStereo(*fx, {x, std::vector<float>(x.size(), 0.0f)});
    std::vector<float> wetOnLeft(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        wetOnLeft[i] = out.left[i] - 0.5f * x[i];
    // L' carries the left wet signal plus side, R' the mid minus side; only
    // R' reaches the first output, so it holds far less than the second.
    EXPECT_GT(testsig::rms(out.right, 4096), 0.01);
    EXPECT_LT(testsig::rms(wetOnLeft, 4096), testsig::rms(out.right, 4096));
}

} // namespace

/*
 * Checks fxThreeBandComp as a whole and LIVE::compressor by itself. Quiet audio must come through
 * the three bands unchanged, and a single compressor is driven just below and just above its knee
 * to pin the gain law. The remaining cases need no audio: they read meters, texts and derived band
 * values from a new effect, then write values out of range.
 */
#include "Compressor/FxThreeBandComp.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

TEST(ThreeBandComp, BelowTheKneesWithFlatMakeUpTheOutputIsTheInput)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxThreeBandComp>(kRate);
    // A band's threshold index serves as its base and kMakeUp is an offset from it, not an index
    // of its own.
    for (int band : {fxThreeBandComp::kLowThreshold, fxThreeBandComp::kMidThreshold, fxThreeBandComp::kHighThreshold})
        fx->setParameter(band + fxThreeBandComp::kMakeUp, 0.5f);
    // Silence runs first so that nothing still moving after the parameter writes shows up in the
    // comparison.
    testsig::runMono(*fx, std::vector<float>(8192, 0.0f));
    const auto in = testsig::guitar(9600, kRate);
    std::vector<float> quiet(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        quiet[i] = 0.005f * in[i];
    const auto out = testsig::runMono(*fx, quiet, 37);
    // Compared at the same index, so the bands must add up to the input with neither delay nor
    // phase shift.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], quiet[i], 1e-7f) << i;
}

TEST(ThreeBandComp, ThresholdAboveZeroGivesAHardKneeAtThreeQuarters)
{
    platform::ScopedFlushToZero ftz;
    LIVE::compressor c;
    c.setSampleRate(kRate);
    c.prepare(256);
    c.setAttack(0.0f);
    c.setRelease(1.0f);
    c.setRatio(1.0f);
    c.setGain(0.5f);
    c.setKnee(0.5f);
    c.setThreshold(1.0f);
    EXPECT_FLOAT_EQ(c.thresholdDb(), 6.0f);
    // The edges scale with the threshold: 6 * 1.25 = 7.5 and 6 * 0.75 = 4.5. Above 0 dB the low
    // edge therefore lies over the high one, and 4.5 dB acts as the corner.
    EXPECT_FLOAT_EQ(c.kneeLowDb(), 7.5f);
    EXPECT_FLOAT_EQ(c.kneeHighDb(), 4.5f);
    // Until audio has run the reading is minus infinity, so code that shows it must cope with
    // that.
    EXPECT_EQ(c.getCurrentReducedGain(), -INFINITY);
    std::vector<float> x(4800, std::pow(10.0f, 4.3f / 20.0f));
    c.process(x.data(), x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(c.getCurrentReducedGain(), 0.0f);
    std::vector<float> y(9600, std::pow(10.0f, 4.7f / 20.0f));
    c.process(y.data(), y.data(), static_cast<int>(y.size()));
    // Ratio 10 from the settled 6 dB threshold, which lies above the level.
    EXPECT_NEAR(c.getCurrentReducedGain(), (4.7f - 6.0f) * (0.1f - 1.0f), 0.02f);
}

TEST(ThreeBandComp, MetersReadMinus20BeforeAudioAndNeedFourBytes)
{
    fxThreeBandComp fx;
    for (int id = 0; id < 3; ++id) {
        float v = 1.0f;
        EXPECT_EQ(fx.realtimeDataSize(id), 4);
        ASSERT_TRUE(fx.getRealtimeData(id, &v, 4));
        EXPECT_EQ(v, -20.0f);
        // Preset to a value the meter does not hold, to show that a refused read leaves the
        // caller's memory alone.
        v = 1.0f;
        EXPECT_FALSE(fx.getRealtimeData(id, &v, 2));
        EXPECT_EQ(v, 1.0f);
    }
    float v = 0.0f;
    EXPECT_FALSE(fx.getRealtimeData(3, &v, 4));
    EXPECT_FALSE(fx.getRealtimeData(0, nullptr, 4));
    EXPECT_EQ(fx.realtimeDataSize(3), 0);
}

TEST(ThreeBandComp, TextsAndLaws)
{
    fxThreeBandComp fx;
    EXPECT_EQ(fx.getParameterText(2, 0.0f), L"0.5ms");
    EXPECT_EQ(fx.getParameterText(2, 0.3f), L"30ms");
    // The text and the ratio in use follow separate laws: 16.3:1 is shown while the band works at
    // 6.31, so neither can be derived from the other.
    EXPECT_EQ(fx.getParameterText(1), L"16.3:1");
    EXPECT_NEAR(fx.band(0).ratio(), 6.31f, 0.01f);
    EXPECT_EQ(fx.getParameterText(0), L"-9.6dB");
    EXPECT_NEAR(fx.band(0).thresholdDb(), -9.6f, 1e-4f);
    EXPECT_EQ(fx.getParameterText(3), L"1010ms");
    EXPECT_EQ(fx.getParameterText(4), L"-2.4dB");
    EXPECT_EQ(fx.getParameterText(5), L"174Hz");
    EXPECT_EQ(fx.getParameterText(11), L"2640Hz");
    EXPECT_EQ(fx.getParameterText(17), L"0.0dB");
    // Without a value this index has an empty text, yet an explicit position is formatted.
    EXPECT_EQ(fx.getParameterText(18), L"");
    EXPECT_EQ(fx.getParameterText(18, 0.5f), L"5.0");
    // Out-of-range values keep ratios at 1 or more and times positive.
    for (float v : {-1.0f, 3.0f, NAN}) {
        for (int i = 0; i < fxThreeBandComp::kNumParams; ++i)
            fx.setParameter(i, v);
        for (int b = 0; b < 3; ++b) {
            EXPECT_GE(fx.band(b).ratio(), 1.0f);
            EXPECT_GT(fx.band(b).attackSeconds(), 0.0f);
            EXPECT_GT(fx.band(b).releaseSeconds(), 0.0f);
        }
    }
}

} // namespace

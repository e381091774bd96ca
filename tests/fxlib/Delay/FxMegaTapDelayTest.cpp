/*
 * Checks the multi-tap delay's layout through its accessors, then its sound with impulses and a
 * sine. Tap count, total time and the pan and level patterns together decide each tap's time,
 * place and gain, so the tests set the count first and read single taps afterwards. The last test
 * reads the two peak meters before and after a mono run. Knob values are normalised, which is why
 * counts and patterns appear as fractions.
 */
#include "Delay/FxMegaTapDelay.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;

class FxMegaTapDelayTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(FxMegaTapDelayTest, TenConstantTapsLandEvery125Milliseconds)
{
    auto fx = makeOn<FxMegaTapDelay>(48000.0f);
    EXPECT_EQ(fx->tapCount(), 10);
    // Ten taps of 125.05 ms make 1250.5 ms; the text shows whole milliseconds and drops the half.
    EXPECT_FLOAT_EQ(fx->totalTimeMs(), 1250.5f);
    EXPECT_EQ(fx->getParameterText(FxMegaTapDelay::kTotalTime), L"1250ms");
    for (int tap = 0; tap < 10; ++tap) {
        EXPECT_FLOAT_EQ(fx->tapTimeMs(tap), 125.05f * static_cast<float>(tap + 1)) << tap;
        // At 48 samples per millisecond the first tap lies 6002.4 samples back, so tap delays keep
        // their fraction.
        EXPECT_NEAR(fx->tapDelay(tap), 125.05f * static_cast<float>(tap + 1) * 48.0f, 0.01f) << tap;
    }
}

TEST_F(FxMegaTapDelayTest, OneConstantTapIsOneEchoAtTheTotalTime)
{
    auto fx = makeOn<FxMegaTapDelay>(48000.0f);
    fx->setParameter(FxMegaTapDelay::kTaps, 0.0f);
    fx->setParameter(FxMegaTapDelay::kTotalTime, 0.0f); // 1 ms: 48 samples
    // Each side gets (0.5 + 0.5) * 0.5 = 0.5 from the two lines, while the dry impulse passes at
    // 1.0.
    fx->setParameter(FxMegaTapDelay::kWetLevel, 0.5f);
    const auto out = runStereo(*fx, delaytest::impulse(200), delaytest::impulse(200), 64);
    for (size_t k = 0; k < 200; ++k) {
        // Read right after the write index moved on: 48 samples behind it
        // is 47 behind the sample just written. The centred tap sends half
        // of both lines to each side.
        const float expected = k == 0 ? 1.0f : (k == 47 ? 0.5f : 0.0f);
        ASSERT_NEAR(out.left[k], expected, 1e-5f) << k;
        ASSERT_NEAR(out.right[k], expected, 1e-5f) << k;
    }
}

TEST_F(FxMegaTapDelayTest, PanPatternsAndTheirSingleTap)
{
    auto fx = makeOn<FxMegaTapDelay>(48000.0f);
    fx->setParameter(FxMegaTapDelay::kTaps, 0.0f);
    // Patterns are chosen in steps of a thousandth: 0.001 is the first after the default, 0.002
    // the next.
    fx->setParameter(FxMegaTapDelay::kPanPattern, 0.001f);
    EXPECT_EQ(fx->tapPan(0), 0.0f);
    EXPECT_EQ(fx->getParameterText(FxMegaTapDelay::kPanPattern), L"Left to Right");
    fx->setParameter(FxMegaTapDelay::kPanPattern, 0.002f);
    // The reversed sweep starts at the right (1.0) and, with 40 taps, ends at the left (0.0). A
    // single tap takes the starting side.
    EXPECT_EQ(fx->tapPan(0), 1.0f);
    fx->setParameter(FxMegaTapDelay::kTaps, 1.0f);
    EXPECT_EQ(fx->tapCount(), 40);
    EXPECT_EQ(fx->tapPan(39), 0.0f);
    // Level patterns peak past 1 where the law says so: two taps "UpDown".
    fx->setParameter(FxMegaTapDelay::kTaps, 1.0f / 39.0f);
    ASSERT_EQ(fx->tapCount(), 2);
    fx->setParameter(FxMegaTapDelay::kLevelPattern, 0.003f);
    EXPECT_EQ(fx->tapLevel(1), 2.0f);
}

TEST_F(FxMegaTapDelayTest, PeaksAreTwoFloatsInDecibels)
{
    auto fx = makeOn<FxMegaTapDelay>(48000.0f);
    EXPECT_EQ(fx->realtimeDataSize(0), 4);
    EXPECT_EQ(fx->realtimeDataSize(1), 4);
    EXPECT_EQ(fx->realtimeDataSize(2), 0);
    float db = 0.0f;
    EXPECT_FALSE(fx->getRealtimeData(2, &db, 4));
    EXPECT_TRUE(fx->getRealtimeData(0, &db, 4));
    // The meters have a floor of -20 dB, so silence reads as a finite number.
    EXPECT_EQ(db, -20.0f); // silence
    unsigned char small[3] = {1, 2, 3};
    EXPECT_FALSE(fx->getRealtimeData(1, small, 3));
    // A refused read must leave the caller's bytes as they were.
    EXPECT_EQ(small[2], 3);
    // Mono: only the left meter moves.
    std::vector<float> x(48000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.8f * std::sin(0.05f * static_cast<float>(k));
    runStereo(*fx, x, {});
    float left = 0.0f, right = 0.0f;
    fx->getRealtimeData(0, &left, 4);
    fx->getRealtimeData(1, &right, 4);
    // A 0.8 peak is about -1.9 dB, which leaves room above the -6 dB limit for the meter's own
    // movement.
    EXPECT_GT(left, -6.0f);
    EXPECT_EQ(right, -20.0f);
}

} // namespace

/*
 * Feeds a peak follower constant levels one sample at a time and compares the envelope with values
 * worked out by hand.
 */
#include "Common/dynamics/PeakDetector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PeakDetector, DefaultsAreTheCoefficientsOfItsTimesAt44100)
{
    PeakDetector p;
    EXPECT_EQ(p.attackCoefficient, 0.00022673607f);
    EXPECT_EQ(p.releaseCoefficient, 0.000113368034f);
    p.SetSampleRate(44100.0f);
    EXPECT_NEAR(p.attackCoefficient, 0.00022673607f, 1e-10);
    EXPECT_NEAR(p.releaseCoefficient, 0.000113368034f, 1e-10);
    p.SetAttackTime(0.0f);
    EXPECT_EQ(p.attackCoefficient, 1.0f);
}

TEST(PeakDetector, FloorMakesTheAttackClimbLinearly)
{
    PeakDetector p;
    p.SetAttackJumpLowerValue(0.01f);
    for (int i = 0; i < 50; ++i)
        p.UpdatePeak(1.0f);
    // The floor of 0.01 outweighs the default coefficient's share of the remaining distance, so
    // each update adds 0.01 and fifty give 0.5.
    EXPECT_NEAR(p.GetCurrentPeak(), 0.5f, 1e-5);
    for (int i = 50; i < 99; ++i)
        p.UpdatePeak(1.0f);
    EXPECT_LT(p.GetCurrentPeak(), 1.0f);
    p.UpdatePeak(1.0f);
    // The extra update absorbs rounding that may leave a hundred steps just short of 1.
    p.UpdatePeak(1.0f);
    EXPECT_EQ(p.GetCurrentPeak(), 1.0f) << "never past the input";
}

TEST(PeakDetector, WithoutFloorTheAttackIsExponentialAndTheReleaseToo)
{
    PeakDetector p;
    p.SetSampleRate(48000.0f);
    p.SetAttackTime(10.0f);
    p.SetReleaseTime(50.0f);
    for (int i = 0; i < 480; ++i)
        p.UpdatePeak(-0.8f); // magnitudes are followed
    // 10 ms at 48000 Hz is 480 samples, one time constant, so the envelope covers 1 - 1/e of the
    // way to 0.8, about 0.506.
    EXPECT_NEAR(p.GetCurrentPeak(), 0.8 * (1.0 - std::exp(-1.0)), 1e-3);
    const float top = p.GetCurrentPeak();
    for (int i = 0; i < 2400; ++i)
        p.UpdatePeak(0.0f);
    EXPECT_NEAR(p.GetCurrentPeak(), top * std::exp(-1.0), 1e-3);
}

} // namespace

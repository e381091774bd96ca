/*
 * Checks the drive, level and tone laws of this distortion, the speed of its envelope follower and
 * its return to silence. Law values are read right after a knob is set. The envelope test builds
 * the pedal at two sample rates, because the oversampling factor, and with it the coefficient,
 * depends on the rate.
 */
#include "Distortion/FxDsOne.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

TEST(DsOne, KnobLaws)
{
    auto fx = drivetest::make<FxDsOne>();
    fx->setParameter(FxDsOne::kDistortion, 0.0f);
    // The drive runs from -15 dB (0.17783) to 11.5 dB (3.7584).
    EXPECT_NEAR(fx->driveTarget(), 0.17783f, 1e-5f);
    fx->setParameter(FxDsOne::kDistortion, 1.0f);
    EXPECT_NEAR(fx->driveTarget(), 3.7584f, 1e-4f);
    fx->setParameter(FxDsOne::kLevel, 1.0f);
    // Full level reaches only position 0.65 on the taper, not its end.
    EXPECT_NEAR(fx->levelTaper().targetGain, Taper::law(3, 0.65f), 1e-7f);
    // In the middle only the mid cut works and both shelves are flat. At the ends the mid returns
    // to 0 dB and the low shelf swings from +5.5 to -5.5 dB.
    const FxDsOne::ToneDesign middle = FxDsOne::toneDesign(0.5f);
    EXPECT_FLOAT_EQ(middle.midDb, -4.8f);
    EXPECT_EQ(middle.midHz, 500.0f);
    EXPECT_EQ(middle.lowDb, 0.0f);
    EXPECT_EQ(middle.highDb, 0.0f);
    EXPECT_EQ(middle.highHz, 800.0f);
    EXPECT_EQ(FxDsOne::toneDesign(0.0f).midDb, 0.0f);
    EXPECT_FLOAT_EQ(FxDsOne::toneDesign(0.0f).lowDb, 5.5f);
    EXPECT_FLOAT_EQ(FxDsOne::toneDesign(1.0f).lowDb, -5.5f);
}

TEST(DsOne, TheEnvelopeRunsAtTheOversampledRate)
{
    // 1 ms at twice 22.05 kHz (the stage runs at twice the rate there) and at four times 44.1 kHz.
    EXPECT_NEAR(drivetest::make<FxDsOne>(22050.0f)->envelopeCoeff(), 1.0f - std::exp(-1.0f / 44.1f), 1e-6f);
    // 1 ms lasts 176.4 samples at four times 44.1 kHz, giving about 0.00565. Computed from the
    // base rate it would be 0.0224, an envelope four times too fast.
    EXPECT_NEAR(drivetest::make<FxDsOne>(44100.0f)->envelopeCoeff(), 1.0f - std::exp(-1.0f / 176.4f), 1e-6f);
}

TEST(DsOne, SilenceEndsSilentOnceTheCurvesOffsetIsRemoved)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<FxDsOne>();
    drivetest::run(*fx, testsig::guitar(22050, 44100.0f));
    const auto out = drivetest::run(*fx, std::vector<float>(88200, 0.0f));
    EXPECT_LT(std::fabs(out.back()), 1e-5f);
}

} // namespace

/*
 * Checks the booster's gain and tone laws, the glide of its gain knob and its saturator. The laws
 * and the curve are static functions, so they are tested by value without a pedal. The glide and
 * silence tests build one and run audio, because the gain in use moves only while samples are
 * processed.
 */
#include "Common/DspMath.h"
#include "Distortion/FxBoosterBasicMod.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using Boost = FxBoosterBasicMod;

TEST(Booster, KnobLaws)
{
    struct Row {
        float v, gainDb;
    };
    // The law is steep at the bottom: the first fifth of the knob brings 24 dB, from -3.62 to
    // 20.4, while the step from 0.2 to 0.3 adds only 0.78 dB.
    for (const Row& r : {Row{0.2f, 20.4f}, Row{0.0f, -3.62f}, Row{1.0f, 35.38f}, Row{0.3f, 21.18f}})
        EXPECT_NEAR(Boost::gainDb(r.v), r.gainDb, 0.01f) << r.v;
    EXPECT_EQ(Boost::trebleDb(0.5f), 0.0f);
    EXPECT_EQ(Boost::bassDb(0.5f), 0.0f);
    EXPECT_NEAR(Boost::trebleDb(0.0f), -12.0f, 0.02f);
    EXPECT_NEAR(Boost::trebleDb(1.0f), 12.0f, 0.02f);
    EXPECT_NEAR(Boost::bassDb(0.0f), -13.0f, 0.02f);
    // The tone laws are steepest around the middle: a straight line would give -2.4 dB treble at
    // 0.4, not -4.28.
    EXPECT_NEAR(Boost::trebleDb(0.4f), -4.28f, 0.01f);
    EXPECT_NEAR(Boost::bassDb(0.4f), -4.64f, 0.01f);
    auto fx = drivetest::make<Boost>();
    EXPECT_NEAR(drivetest::db(fx->levelTarget()), 4.8, 1e-4);
}

TEST(Booster, TheGainKnobGlidesOncePerStep)
{
    auto fx = drivetest::make<Boost>();
    drivetest::settle(*fx);
    fx->setParameter(Boost::kGain, 1.0f);
    drivetest::settle(*fx, 10 * 128);
    // Ten steps of 10 %: 65 % of the way in knob position.
    const float travelled = 1.0f - std::pow(0.9f, 10.0f);
    // The glide works on the knob position and the law is applied afterwards. From the default
    // 0.3, ten steps reach 0.3 + 0.7 * 0.6513 = 0.756; gliding the gain itself would land
    // elsewhere.
    EXPECT_NEAR(fx->inputGainTarget(), dbToGain(Boost::gainDb(0.3f + 0.7f * travelled)), 1e-3f);
    EXPECT_NEAR(travelled, 0.65f, 0.01f);
}

TEST(Booster, TheSaturatorIsGentleAndSilenceSettlesToZero)
{
    platform::ScopedFlushToZero ftz;
    // Its rest offset and its slope near rest.
    EXPECT_NEAR(Boost::shape(0.0f) / 0.08128307f, 0.5275f / (1.0f + 0.03f * 0.5275f) - 0.524732f, 1e-6f);
    // Taking the difference of two points around zero cancels the rest offset, and dividing by
    // 0.08128307 removes the output factor, which leaves the slope of the bare curve.
    EXPECT_NEAR((Boost::shape(0.01f) - Boost::shape(-0.01f)) / 0.02f / 0.08128307f, 0.97f, 0.01f);
    auto fx = drivetest::make<Boost>();
    fx->setParameter(Boost::kGain, 1.0f);
    for (float v : drivetest::run(*fx, testsig::sine(300.0f, 1.0f, 22050, 44100.0f)))
        EXPECT_TRUE(std::isfinite(v));
    const auto out = drivetest::run(*fx, std::vector<float>(88200, 0.0f));
    // The curve rests at about -0.00044, over 400 times this limit, so the test fails if the
    // offset is not removed behind it.
    EXPECT_LT(std::fabs(out.back()), 1e-6f);
}

} // namespace

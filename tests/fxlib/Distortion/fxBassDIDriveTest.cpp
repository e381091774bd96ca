/*
 * Compares the presence tables with a shared set of gains and corner frequencies, then checks that
 * the knobs land on the expected tapers, tone stack values and table rows. The tables hold
 * one-pole coefficients rather than frequencies, so the expected values are computed from hertz
 * for each sample rate. The last test listens to the two ends of the blend knob: the clean path at
 * 0, and the driven path at 1 under a very loud input.
 */
#include "Distortion/fxBassDIDrive.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

// Gives the coefficient of a one-pole low-pass with its corner at hz. For 150 Hz at 44100 Hz the
// exponent is -0.02137 and the result about 0.02114; the same corner needs a smaller coefficient
// at a higher rate.
float coefficient(double hz, double rate)
{
    return static_cast<float>(1.0 - std::exp(-2.0 * M_PI * hz / rate));
}

TEST(BassDIDrive, PresenceTablesShareGainsAndCornersAtEveryRate)
{
    const float gains[5][3] = {{0.05213379f, 0.2621338f, 0.2621338f},
                               {0.05777899f, 0.309779f, 0.309779f},
                               {0.05177431f, 0.3877743f, 0.4017743f},
                               {0.06148416f, 0.5374842f, 0.5654842f},
                               {0.05876003f, 0.92676f, 1.0f}};
    const double hz[5][2] = {{150, 3070}, {180, 3000}, {240, 2370}, {350, 2500}, {650, 1360}};
    for (float rate : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f}) {
        const KnobDataTable& t = fxBassDIDrive::presenceTable(rate);
        // A row holds three gains followed by two coefficients. The gains do not depend on the
        // rate and must match exactly; the coefficients are compared within rounding.
        for (size_t r = 0; r < 5; ++r) {
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(t[r][k], gains[r][k]);
            EXPECT_NEAR(t[r][3], coefficient(hz[r][0], rate), 1e-7) << rate;
            EXPECT_NEAR(t[r][4], coefficient(hz[r][1], rate), 1e-7) << rate;
        }
    }
    // Comparing addresses shows which table was picked, not just that the numbers agree. Both
    // 176.4 kHz and 192 kHz fall back on the 96 kHz table.
    EXPECT_EQ(&fxBassDIDrive::presenceTable(48000.0f), &fxBassDIDrive::presenceSansamp_48);
    EXPECT_EQ(&fxBassDIDrive::presenceTable(192000.0f), &fxBassDIDrive::presenceSansamp_96);
    EXPECT_EQ(&fxBassDIDrive::presenceTable(176400.0f), &fxBassDIDrive::presenceSansamp_96);
}

TEST(BassDIDrive, KnobLawsAndTheToneStack)
{
    auto fx = drivetest::make<fxBassDIDrive>(48000.0f);
    fx->setParameter(fxBassDIDrive::kLevel, 0.5f);
    EXPECT_EQ(fx->levelTarget(), 1.0f);
    fx->setParameter(fxBassDIDrive::kLevel, 1.0f);
    EXPECT_EQ(fx->levelTarget(), 2.0f);
    fx->setParameter(fxBassDIDrive::kDrive, 1.0f);
    EXPECT_NEAR(fx->driveTaper().targetGain, 0.9743f, 1e-4f);
    fx->setParameter(fxBassDIDrive::kDrive, 0.6f);
    EXPECT_NEAR(fx->driveTaper().targetGain, 0.1575f, 1e-4f);
    EXPECT_EQ(fx->tonestack().type(), 9);
    // Bass and treble move the stack's outer axes; its mid stays at 0.5.
    fx->setParameter(fxBassDIDrive::kBass, 0.0f);
    fx->setParameter(fxBassDIDrive::kTreble, 0.0f);
    EXPECT_EQ(fx->tonestack().lowGain(), 0.02438544f);
    EXPECT_NEAR(fx->tonestack().filterA().b0, coefficient(128, 48000.0), 1e-7f);
    // The presence knob on the 48 kHz table.
    fx->setParameter(fxBassDIDrive::kPresence, 1.0f);
    // At 1 the knob stands on the last table row, whose second corner is 1360 Hz.
    EXPECT_NEAR(fx->presence().crossover2().b0, coefficient(1360, 48000.0), 1e-7f);
}

TEST(BassDIDrive, BlendZeroIsTheCleanInputThroughTheOutputHighPass)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<fxBassDIDrive>();
    fx->setParameter(fxBassDIDrive::kBlend, 0.0f);
    // Level 0.5 is a gain of exactly 1, so input and output can be compared directly.
    fx->setParameter(fxBassDIDrive::kLevel, 0.5f);
    drivetest::settle(*fx);
    // A 1 kHz sine passes the 60 Hz high-pass almost unchanged.
    const auto in = testsig::sine(1000.0f, 0.3f, 8192, 44100.0f);
    const auto out = drivetest::run(*fx, in);
    // RMS is compared instead of samples because a high-pass also shifts the phase. Even a
    // first-order one at 60 Hz takes only about 0.2% off a 1 kHz tone, well inside the 1% allowed.
    EXPECT_NEAR(testsig::rms(out, 4096), testsig::rms(in, 4096), 0.01 * testsig::rms(in, 4096));
    // Any input, however loud, gives a finite output (the saturator's pole is guarded).
    fx->setParameter(fxBassDIDrive::kBlend, 1.0f);
    fx->setParameter(fxBassDIDrive::kDrive, 1.0f);
    for (float v : drivetest::run(*fx, testsig::sine(80.0f, 50.0f, 8192, 44100.0f)))
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace

/*
 * Checks the tone tables, the knob laws and fixed points of the saturation curve, then the noise
 * gate in a full run. The tables follow the usual layout of three gains and two one-pole
 * coefficients, with the gains the same at the tested rates and the coefficients recomputed for
 * each. In the gate test the input stays below the threshold, so what comes out must be the clean
 * share alone.
 */
#include "Distortion/fxBassDeluxe.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

// Turns a corner frequency into a one-pole coefficient, so the expected corners can be listed once
// in hertz and checked at each rate.
float coefficient(double hz, double rate)
{
    return static_cast<float>(1.0 - std::exp(-2.0 * M_PI * hz / rate));
}

TEST(BassDeluxe, ToneTablesAreItsOwn)
{
    const float gains[5][3] = {{0.6863945f, 0.4763945f, 0.014f},
                               {1.0f, 0.1972771f, 0.4982418f},
                               {0.3742981f, 0.1082981f, 0.5002981f},
                               {0.2565843f, 0.08858426f, 0.8165842f},
                               {0.1405416f, 0.00054162f, 1.0f}};
    const double hz[5][2] = {{510, 1240}, {660, 4030}, {540, 3360}, {500, 3200}, {620, 2460}};
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 22050.0f}) {
        const KnobDataTable& t = fxBassDeluxe::toneTable(rate);
        for (size_t r = 0; r < 5; ++r) {
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(t[r][k], gains[r][k]);
            EXPECT_NEAR(t[r][3], coefficient(hz[r][0], rate), 1e-7) << rate;
            EXPECT_NEAR(t[r][4], coefficient(hz[r][1], rate), 1e-7) << rate;
        }
    }
}

TEST(BassDeluxe, KnobLaws)
{
    auto fx = drivetest::make<fxBassDeluxe>();
    EXPECT_EQ(fxBassDeluxe::lowCutHz(0.0f), 125.0f);
    EXPECT_EQ(fxBassDeluxe::lowCutHz(1.0f), 1750.0f);
    fx->setParameter(fxBassDeluxe::kHighCut, 1.0f);
    EXPECT_EQ(fx->highCut().frequency, 10000.0f);
    fx->setParameter(fxBassDeluxe::kHighCut, 0.0f);
    EXPECT_EQ(fx->highCut().frequency, 60.0f);
    struct Row {
        float level, gain;
    };
    // The level law is symmetric in decibels around the middle: 0.1995 is -14 dB, 1 is 0 dB and
    // 5.012 is +14 dB.
    for (const Row& r : {Row{0.5f, 1.0f}, Row{0.0f, 0.1995f}, Row{1.0f, 5.012f}}) {
        fx->setParameter(fxBassDeluxe::kLevel, r.level);
        EXPECT_NEAR(fx->levelTarget(), r.gain, 1e-3f);
    }
    fx->setParameter(fxBassDeluxe::kGateThreshold, 1.0f);
    EXPECT_FLOAT_EQ(fx->gateThreshold(), 0.03f);
    // The gate is smoothed by a one-pole at 30 Hz, a coefficient of about 0.00427 at this rate.
    EXPECT_FLOAT_EQ(fx->gateCoeff(), 1.0f - std::exp(-2.0f * 3.14159265f * 30.0f / 44100.0f));
    // The saturator's documented points.
    const GuardedRational s = distortionCurve(1.0f, 1.0f);
    EXPECT_NEAR(s(0.01f), 1.319f, 0.001f);
    EXPECT_NEAR(s(0.1f), 1.842f, 0.001f);
    EXPECT_NEAR(s(1.0f), 2.005f, 0.001f);
    EXPECT_NEAR(s(2.0f), 2.268f, 0.001f);
}

TEST(BassDeluxe, ASignalBelowTheGateLeavesOnlyTheCleanShare)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<fxBassDeluxe>();
    fx->setParameter(fxBassDeluxe::kGateThreshold, 1.0f); // 0.03
    fx->setParameter(fxBassDeluxe::kLevel, 0.5f);
    drivetest::settle(*fx);
    // The peak of 0.01 is a third of the 0.03 threshold.
    const auto in = testsig::sine(200.0f, 0.01f, 22050, 44100.0f);
    const auto out = drivetest::run(*fx, in);
    // The first quarter second is left for the gate to close. With the level at unity a sample of
    // 0.01 must then come out as 0.004; matching sample by sample also rules out delay or
    // filtering in the clean path.
    for (size_t i = 11025; i < in.size(); ++i)
        EXPECT_NEAR(out[i], 0.4f * in[i], 1e-5f);
}

} // namespace

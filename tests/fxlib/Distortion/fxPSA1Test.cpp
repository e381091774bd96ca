/*
 * Checks the drive table, the saturation gains and their smoothing, the cut filters and level law,
 * and the dry path. Knobs set targets at once, and the audio run then moves the smoothers towards
 * them in control steps of 128 samples. The tests use this split: laws are read from the targets,
 * the glide is measured after a counted number of samples, and the dry path is compared only once
 * everything has settled.
 */
#include "Distortion/fxPSA1.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

// Converts a corner in hertz to the one-pole coefficient stored in the last two columns of the
// drive table.
float coefficient(double hz, double rate)
{
    return static_cast<float>(1.0 - std::exp(-2.0 * M_PI * hz / rate));
}

TEST(PSA1, TheDriveTableIsTheJcm800KnobAt44kHz)
{
    const KnobDataTable& t = fxPSA1::gainJCM800_44;
    const float gains[5][3] = {{0, 0, 0.008400001f}, {0.0096f, 0.0128f, 0.231984f}, {0.0550424f, 0.0774424f, 0.8f},
                               {0.31893f, 0.32293f, 1}, {0.667965f, 0.647965f, 1}};
    const double hz[5][2] = {{550, 4200}, {2220, 5980}, {360, 4130}, {80, 1390}, {660, 1010}};
    for (size_t r = 0; r < 5; ++r) {
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(t[r][k], gains[r][k]) << r;
        EXPECT_NEAR(t[r][3], coefficient(hz[r][0], 44100.0), 1e-7) << r;
        EXPECT_NEAR(t[r][4], coefficient(hz[r][1], 44100.0), 1e-7) << r;
    }
}

TEST(PSA1, SaturationSetsFourCurveGains)
{
    auto fx = drivetest::make<fxPSA1>();
    struct Row {
        float saturation, pre1, pre2;
    };
    // In decibels, the first gain goes from -9 to +3 and the second from -9 to +15. The third
    // stays at 1 and the fourth at +13 dB wherever the knob stands.
    for (const Row& r : {Row{0.0f, 0.3548f, 0.3548f}, Row{1.0f, 1.4125f, 5.6234f}}) {
        fx->setParameter(fxPSA1::kSaturation, r.saturation);
        EXPECT_NEAR(fx->saturationTargets()[0], r.pre1, 1e-4f);
        EXPECT_NEAR(fx->saturationTargets()[1], r.pre2, 1e-4f);
        EXPECT_EQ(fx->saturationTargets()[2], 1.0f);
        EXPECT_NEAR(fx->saturationTargets()[3], 4.4668f, 1e-4f);
    }
    // The smoothers halve the distance per control step: 15/16 after four.
    drivetest::settle(*fx);
    fx->setParameter(fxPSA1::kSaturation, 0.0f);
    const float from = fx->saturationSmoothers()[1].y1;
    drivetest::settle(*fx, 4 * 128);
    const float to = fx->saturationTargets()[1];
    // The second gain starts near 5.623 and heads for 0.355; after four halvings it should stand
    // near 0.684, with 1/16 of the way left.
    EXPECT_NEAR((fx->saturationSmoothers()[1].y1 - from) / (to - from), 15.0f / 16.0f, 1e-5f);
}

TEST(PSA1, EqualiserAndOutputLaws)
{
    auto fx = drivetest::make<fxPSA1>();
    struct Row {
        int index;
        float value, hz;
    };
    for (const Row& r : {Row{fxPSA1::kLowCut, 0.0f, 22.0f}, Row{fxPSA1::kLowCut, 1.0f, 202.0f},
                         Row{fxPSA1::kHighCut, 0.0f, 2000.0f}, Row{fxPSA1::kHighCut, 1.0f, 10000.0f}}) {
        // The same index names the knob and its filter section.
        fx->setParameter(r.index, r.value);
        EXPECT_EQ(fx->section(r.index).frequency, r.hz);
    }
    struct Level {
        float value, gain;
    };
    // The level covers 12 dB either way: 0.2512 is -12 dB and 3.981 is +12 dB.
    for (const Level& l : {Level{0.5f, 1.0f}, Level{0.0f, 0.2512f}, Level{1.0f, 3.981f}}) {
        fx->setParameter(fxPSA1::kLevel, l.value);
        EXPECT_NEAR(fx->levelTarget(), l.gain, 1e-3f);
    }
    fx->setParameter(fxPSA1::kDrive, 0.0f);
    // Drive 0 gives the gains of the table's first row as stored, without interpolation.
    EXPECT_EQ(fx->gainStage().targetGains(), (std::array<float, 3>{0.0f, 0.0f, 0.008400001f}));
}

TEST(PSA1, BlendZeroGivesTheDryInputTimesTheLevel)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<fxPSA1>();
    fx->setParameter(fxPSA1::kBlend, 0.0f);
    fx->setParameter(fxPSA1::kLevel, 1.0f);
    // Blend and level glide, so without this run the first samples would still carry some of the
    // old mix and gain.
    drivetest::settle(*fx);
    const auto in = testsig::guitar(4096, 44100.0f);
    const auto out = drivetest::run(*fx, in);
    // The comparison starts at sample 0, so the dry path may add neither delay nor filtering: an
    // input of 0.1 must give 0.398 at the same position.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i] * 3.9810717f, 1e-5f);
}

} // namespace

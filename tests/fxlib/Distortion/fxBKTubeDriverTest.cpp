/*
 * Checks the end points of the knob laws and the resting value of the tube curve, then the level's
 * rise after power-on and the decay to silence. The second test builds the effect by hand, because
 * it needs to catch the level before it has settled.
 */
#include "Distortion/fxBKTubeDriver.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

TEST(BKTubeDriver, KnobLaws)
{
    auto fx = drivetest::make<fxBKTubeDriver>();
    struct Row {
        float drive, gain, lowPassHz;
    };
    // The drive gain runs from 24 dB (15.8489) to 40 dB (100) while the low-pass closes from 5000
    // Hz to 1200 Hz.
    for (const Row& r : {Row{0.0f, 15.8489f, 5000.0f}, Row{1.0f, 100.0f, 1200.0f}}) {
        fx->setParameter(fxBKTubeDriver::kDrive, r.drive);
        EXPECT_NEAR(fx->driveGain(), r.gain, 1e-3f);
        EXPECT_EQ(fx->driveLowPassHz(), r.lowPassHz);
    }
    fx->setParameter(fxBKTubeDriver::kLevel, 1.0f);
    EXPECT_NEAR(fx->levelTaper().targetGain, 0.3425f, 1e-4f);
    // The curve: 12AX7 offset taken at a bias of 0.2, worked at 0.25.
    EXPECT_EQ(fx->curve().bias, 0.25f);
    // This is the fourth-order polynomial written out at x = 0.25, with x squared = 0.0625 and so
    // on.
    const float atRest = fx->curve().c[0] + 0.25f * fx->curve().c[1] + 0.0625f * fx->curve().c[2] +
                         0.015625f * fx->curve().c[3] + 0.00390625f * fx->curve().c[4];
    EXPECT_NEAR(atRest, -0.111473f, 1e-5f); // P(0.25) - P(0.2)
}

TEST(BKTubeDriver, TheLevelRisesFromSilenceAndSilenceSettlesToZero)
{
    platform::ScopedFlushToZero ftz;
    // The global rate has to be set before the constructor runs.
    LibCommon::sampleRate = 44100.0f;
    fxBKTubeDriver fx;
    fx.powerOn(true);
    const auto out = drivetest::run(fx, testsig::sine(440.0f, 0.2f, 8192, 44100.0f));
    EXPECT_LT(fx.levelTaper().currentGain, fx.levelTaper().targetGain);
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < 400; ++i) {
        // A 440 Hz period is about 100 samples, so each 400-sample window holds some four periods
        // and catches real peaks.
        early = std::max(early, static_cast<double>(std::fabs(out[200 + i])));
        late = std::max(late, static_cast<double>(std::fabs(out[7000 + i])));
    }
    EXPECT_LT(early, late);
    const auto silence = drivetest::run(fx, std::vector<float>(88200, 0.0f));
    EXPECT_LT(std::fabs(silence.back()), 1e-5f);
}

} // namespace

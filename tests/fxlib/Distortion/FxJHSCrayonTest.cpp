/*
 * Checks this preamp-style fuzz: the drive, bias and tilt filters derived from its knobs, the
 * level law, the voicing switch, the rate-dependent top cut and the removal of the clipper's
 * offset. Several values are approached while audio runs, so the tests call settle between moving
 * a knob and reading the result. Filters are judged by their gain at a chosen frequency, not by
 * their coefficients.
 */
#include "Distortion/FxJHSCrayon.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using CR = FxJHSCrayon;
using drivetest::gainDb;

TEST(Crayon, TheDefaultPreVolumeAndTiltSettleOnTheirLaws)
{
    auto fx = drivetest::make<CR>();
    drivetest::settle(*fx);
    EXPECT_NEAR(drivetest::db(fx->driveTarget()), 29.667, 0.001);
    EXPECT_NEAR(fx->driveTarget(), 30.432f, 0.001f);
    EXPECT_NEAR(fx->envelopeFactor(), -0.58667f, 1e-5f);
    EXPECT_NEAR(fx->bias(), -0.033333f, 1e-5f);
    // A shelf shows its full gain only at the far end of its band, so high shelves are read at
    // half the sample rate and low ones at 0 Hz.
    EXPECT_NEAR(gainDb(fx->preVolumeShelf(), 22050.0, 44100.0), -0.667, 0.002);
    EXPECT_NEAR(fx->tilt(0).frequency, 382.67f, 0.01f);
    EXPECT_NEAR(gainDb(fx->tilt(0), 22050.0, 44100.0), -3.2107, 0.001);
    EXPECT_NEAR(fx->tilt(1).frequency, 582.67f, 0.01f);
    EXPECT_NEAR(gainDb(fx->tilt(1), 0.0, 44100.0), 5.3907, 0.001);
    fx->setParameter(CR::kTilt, 1.0f);
    drivetest::settle(*fx);
    // With the tilt at 1 both filters must be flat, each probed inside the range it would
    // otherwise shape.
    EXPECT_NEAR(gainDb(fx->tilt(0), 3000.0, 44100.0), 0.0, 1e-3);
    EXPECT_NEAR(gainDb(fx->tilt(1), 300.0, 44100.0), 0.0, 1e-3);
}

TEST(Crayon, LevelLawAndSwitches)
{
    auto fx = drivetest::make<CR>();
    struct Row {
        float level, gain;
    };
    // Unity lies at 5/7 of the knob (0.714286); the end gives 4.8 dB.
    for (const Row& r : {Row{0.5f, 0.50829437f}, Row{1.0f, 1.7378008f}, Row{0.714286f, 1.0f}}) {
        fx->setParameter(CR::kLevel, r.level);
        EXPECT_NEAR(fx->levelTarget(), r.gain, 1e-5f) << r.level;
    }
    EXPECT_EQ(fx->getParameterText(CR::kVoicingSwitch), L"OFF");
    fx->setParameter(CR::kVoicingSwitch, 0.5f);
    EXPECT_EQ(fx->getParameterText(CR::kVoicingSwitch), L"ON");
    EXPECT_EQ(fx->getParameterText(CR::kVoicingKind), L"200Hz");
    // With an explicit value the same parameter reads as a knob number; without one it names the
    // selected frequency.
    EXPECT_EQ(fx->getParameterText(CR::kVoicingKind, 1.0f), L"10.0");
    drivetest::settle(*fx, 256);
    // 0.7498942 is -2.5 dB, and the other kind's 0.50118721 below is -6 dB. Exact equality means
    // the gain has fully arrived, not just come close.
    EXPECT_EQ(fx->voicingGain(), 0.7498942f);
    fx->setParameter(CR::kVoicingKind, 1.0f);
    EXPECT_EQ(fx->getParameterText(CR::kVoicingKind), L"750Hz");
    // The filter must settle before it is read below. The tilt stands at 0.58667, 34.7 % of the
    // way from 0.5 to 0.75, so the expected peak is about -1.18 dB.
    drivetest::settle(*fx);
    EXPECT_EQ(fx->voicingGain(), 0.50118721f);
    // Voicing B's tilt 2 is a 280 Hz peak: -3.4 dB at 0.75, 0 dB at 0.5.
    EXPECT_NEAR(gainDb(fx->tilt(1), 280.0, 44100.0), -3.4 * (0.58666667 - 0.5) / 0.25, 0.001);
}

TEST(Crayon, TheTopCutIsLeftOutWhereTheRateCannotCarryIt)
{
    // The rates on either side of the limit are 44.1 and 32 kHz, with half rates of 22.05 and 16
    // kHz.
    EXPECT_TRUE(drivetest::make<CR>(44100.0f)->topCutInUse());
    EXPECT_FALSE(drivetest::make<CR>(32000.0f)->topCutInUse());
    EXPECT_FALSE(drivetest::make<CR>(22050.0f)->topCutInUse());
}

TEST(Crayon, TheClippersOffsetIsRemovedSoSilenceEndsSilent)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<CR>();
    // Full pre-volume is set so that the test covers the strongest drive; any offset left by the
    // biased clipper must be gone after two seconds.
    fx->setParameter(CR::kPreVolume, 1.0f);
    const auto out = drivetest::run(*fx, std::vector<float>(88200, 0.0f));
    EXPECT_LT(std::fabs(out.back()), 1e-5f);
}

} // namespace

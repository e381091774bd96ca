/*
 * Checks the knob tables, the clipper and the switch, and the way a new instance moves from its
 * starting state to its defaults. The tables hold five values at knob positions 0, 0.25, 0.5, 0.75
 * and 1, with straight lines between them. Filters do not jump when a knob moves, so a settle run
 * precedes their readings except on a fresh instance. The last test covers the output sections
 * that are switched off when the sample rate is too low for them.
 */
#include "Distortion/fxFulltoneOCD.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using OCD = fxFulltoneOCD;
using drivetest::gainDb;

TEST(FulltoneOCD, TablesInterpolateWithinTheirQuarters)
{
    EXPECT_EQ(OCD::driveTable(0, 0.25f), 19.0f);
    // 0.3 lies a fifth of the way from 19 dB at 0.25 to 31 dB at 0.5: 19 + 12 x 0.2 = 21.4.
    EXPECT_FLOAT_EQ(OCD::driveTable(0, 0.3f), 21.4f);
    EXPECT_EQ(OCD::driveTable(0, 1.0f), 45.0f);
    EXPECT_EQ(OCD::toneTable.rows[OCD::kTone3Hz], (std::array<float, 5>{1355.04f, 436.34f, 250.0f, 191.63f, 229.7f}));
    EXPECT_EQ(OCD::toneTable.rows[OCD::kTone5Hz], (std::array<float, 5>{12000.0f, 22049.0f, 22049.0f, 22049.0f, 22049.0f}));
    EXPECT_EQ(OCD::toneTable.rows[OCD::kTone4Q], (std::array<float, 5>{2.44f, 0.18f, 0.5f, 0.96f, 0.52f}));
}

TEST(FulltoneOCD, ANewInstanceStartsFromTheMiddleAndGlidesToItsDefaults)
{
    LibCommon::sampleRate = 44100.0f;
    // Built directly rather than through drivetest::make, so the state can be read before
    // powerOn() and before any audio has run.
    OCD fx;
    EXPECT_EQ(fx.preGainDb(), 31.0f);
    // Tone 0.5: the shelves and the peak flat, the low-pass held below Nyquist.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(gainDb(fx.toneFilter(i), 1000.0, 44100.0), 0.0, 1e-4) << i;
    EXPECT_EQ(fx.toneFilter(4).frequency, 22049.0f);
    EXPECT_NEAR(gainDb(fx.driveShelf(), 22050.0, 44100.0), 0.0, 1e-4);
    fx.powerOn(true);
    drivetest::settle(fx);
    EXPECT_NEAR(fx.preGainDb(), 26.2f, 0.001f); // drive 0.4: 19 + (31 - 19) 0.6
    fx.setParameter(OCD::kDrive, 1.0f);
    drivetest::settle(fx);
    EXPECT_NEAR(gainDb(fx.driveShelf(), 22050.0, 44100.0), -16.0, 0.01);
    EXPECT_NEAR(fx.preGainDb(), 45.0f, 1e-3f);
}

TEST(FulltoneOCD, ClipperTextsAndTheSwitch)
{
    // Above a knee at 0.08 the excess is compressed: for 1.0 it is 0.92, which becomes 0.0276 /
    // 0.904 = 0.0305, giving 0.1105 in all.
    EXPECT_NEAR(OCD::clip(1.0f), 0.92f * 0.03f / (0.92f * 0.95f + 0.03f) + 0.08f, 1e-7f);
    EXPECT_NEAR(OCD::clip(1.0f), 0.1105f, 1e-4f);
    // The negative side has its own limit, so the clipping is asymmetric; 0.05 is below the knee
    // and passes unchanged.
    EXPECT_NEAR(OCD::clip(-1e6f), -0.101f, 1e-6f);
    EXPECT_EQ(OCD::clip(0.05f), 0.05f);
    LibCommon::sampleRate = 44100.0f;
    OCD fx;
    EXPECT_EQ(fx.getParameterText(OCD::kHpLpSwitch), L"LP");
    EXPECT_EQ(fx.getParameterText(OCD::kHpLpSwitch, 0.51f), L"HP");
    EXPECT_EQ(fx.getParameterText(OCD::kHpLpSwitch, 0.5f), L"LP");
    // An index past the last parameter gives a neutral answer, the text "none" and the value 0.
    EXPECT_EQ(fx.getParameterText(7), L"none");
    EXPECT_EQ(fx.getParameter(7), 0.0f);
    EXPECT_EQ(fx.getParameterTypeAndValueList(OCD::kHpLpSwitch), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(OCD::kDrive).first, 0);
}

TEST(FulltoneOCD, LevelZeroSilencesAndTheLowPassPositionChangesTheSound)
{
    platform::ScopedFlushToZero ftz;
    const auto in = testsig::guitar(22050, 44100.0f);
    auto lp = drivetest::make<OCD>();
    auto hp = drivetest::make<OCD>();
    hp->setParameter(OCD::kHpLpSwitch, 1.0f);
    EXPECT_NE(drivetest::run(*lp, in), drivetest::run(*hp, in));
    lp->setParameter(OCD::kLevel, 0.0f);
    // The level glides to zero, so the glide has to finish before the output is held to silence.
    drivetest::settle(*lp);
    for (float v : drivetest::run(*lp, in))
        EXPECT_LT(std::fabs(v), 1e-12f);
}

TEST(FulltoneOCD, SectionsAboveNyquistAreLeftOutAtLowRates)
{
    // Half of 22050 Hz is 11025 Hz, so only the sections placed below that can run.
    auto low = drivetest::make<OCD>(22050.0f);
    EXPECT_FALSE(low->postSection(2).on); // -40 dB at 12300 Hz
    EXPECT_TRUE(low->postSection(3).on);  // 8500 Hz
    EXPECT_FALSE(low->postSection(5).on); // 20000 Hz
    EXPECT_FALSE(low->postSection(6).on); // 13060 Hz
    auto usual = drivetest::make<OCD>(44100.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(usual->postSection(i).on) << i;
}

} // namespace

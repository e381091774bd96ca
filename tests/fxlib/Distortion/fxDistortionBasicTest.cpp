/*
 * Checks the displayed texts and the boost switch, the three equaliser peaks and the behaviour of
 * the clipper at the pole of its curve. Texts can be asked for a given value or for the stored
 * one, and both routes are covered. The pole test keeps one instance for the loud, the normal and
 * the silent runs, so damage to its state would show up later.
 */
#include "Distortion/fxDistortionBasic.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using Dist = fxDistortionBasic;

TEST(Distortion, TextsOfTheMidFrequencyAndTheBoost)
{
    auto fx = drivetest::make<Dist>();
    struct Row {
        float value;
        const wchar_t* text;
    };
    // The text keeps four significant digits, so the decimal goes once the frequency reaches 1000
    // Hz.
    for (const Row& r : {Row{0.0f, L"200.0Hz"}, Row{0.5f, L"733.2Hz"}, Row{0.65f, L"1007Hz"}, Row{1.0f, L"1998Hz"}})
        EXPECT_EQ(fx->getParameterText(Dist::kMidFrequency, r.value), r.text);
    EXPECT_EQ(fx->getParameterText(Dist::kMidFrequency), L"1007Hz");
    EXPECT_EQ(fx->getParameterText(Dist::kBoost, 0.49f), L"OFF");
    EXPECT_EQ(fx->getParameterText(Dist::kBoost, 0.5f), L"ON");
    EXPECT_EQ(fx->getParameterTypeAndValueList(Dist::kBoost), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
    // The switch turns at 0.5 inclusive: 0.49 still gives a pre-gain of 2, and 0.5 doubles it to
    // 4.
    fx->setParameter(Dist::kBoost, 0.49f);
    EXPECT_EQ(fx->clipper().pre, 2.0f);
    fx->setParameter(Dist::kBoost, 0.5f);
    EXPECT_EQ(fx->clipper().pre, 4.0f);
    EXPECT_EQ(fx->clipper().post, 0.5f);
}

TEST(Distortion, TheEqualiserIsFlatAtItsMiddleAndTheDefaultsSitOnTheirLaws)
{
    auto fx = drivetest::make<Dist>();
    EXPECT_NEAR(drivetest::gainDb(fx->peak(1), Dist::midFrequency(0.65f), 44100.0), -4.56, 0.01);
    EXPECT_NEAR(drivetest::gainDb(fx->peak(2), 90.0, 44100.0), 3.36, 0.01);
    // The middle of each knob is 0 dB, and a peak with no gain is flat at any frequency, hence the
    // three probes across the band.
    for (int i : {Dist::kTreble, Dist::kMidLevel, Dist::kBass})
        fx->setParameter(i, 0.5f);
    for (int k = 0; k < 3; ++k)
        for (double hz : {60.0, 500.0, 3500.0})
            EXPECT_NEAR(drivetest::gainDb(fx->peak(k), hz, 44100.0), 0.0, 1e-4);
    EXPECT_NEAR(fx->levelTaper().targetGain, Taper::law(3, 0.36f), 1e-7f);
}

TEST(Distortion, AnInputAtTheCurvesPoleLeavesTheEffectSound)
{
    // With the boost on an input of about 0.79 reaches the pole of the curve;
    // before the guard the effect stayed broken until reset.
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<Dist>();
    fx->setParameter(Dist::kBoost, 1.0f);
    fx->setParameter(Dist::kDrive, 1.0f);
    drivetest::settle(*fx, 4096);
    for (float amplitude : {0.79f, 0.8f, 1.0f, 10.0f})
        for (float v : drivetest::run(*fx, testsig::sine(200.0f, amplitude, 4410, 44100.0f)))
            ASSERT_TRUE(std::isfinite(v)) << amplitude;
    const auto after = drivetest::run(*fx, testsig::sine(200.0f, 0.1f, 44100, 44100.0f));
    // Finite samples are not enough, as a muted effect would pass too; a normal signal must still
    // come through.
    EXPECT_GT(testsig::rms(after, 22050), 0.01);
    const auto silence = drivetest::run(*fx, std::vector<float>(44100, 0.0f));
    EXPECT_LT(std::fabs(silence.back()), 1e-6f);
}

} // namespace

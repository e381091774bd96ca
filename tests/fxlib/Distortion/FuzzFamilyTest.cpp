// The fuzz family's shared pieces and its basic member: volume and gain
// laws, sag switch, envelope coefficient, knee clipper and bias curves.
#include "Distortion/FuzzFamily.h"
#include "Distortion/FuzzMember.h"
#include "Distortion/fxFuzzBasicMod.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class FuzzFamily : public ::testing::Test {
protected:
    // The library rate is shared by the whole process. Putting it back keeps one test's 48 kHz
    // from reaching the next, such as one that constructs an effect without giving it a rate.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(FuzzFamily, VolumeLawPointsAndSegments)
{
    // The knob is linear in dB between points: 0.85 lies on the segment from -6 dB at 0.75 to 0 dB
    // at 1, so it gives -6 + 0.1 * 24 = -3.6. A knob past 1 stays at the top value.
    const std::pair<float, float> rows[] = {{0.0f, -100.0f}, {0.13f, -45.0f}, {0.25f, -33.0f}, {0.5f, -18.0f},
                                            {0.75f, -6.0f},  {0.85f, -3.6f},  {1.0f, 0.0f},    {2.0f, 0.0f}};
    for (auto [v, db] : rows)
        EXPECT_NEAR(fuzz::volumeLawDb(v), db, 1e-4f) << v;
    EXPECT_NEAR(fuzz::volumeLawDb(1.0f, 6.0f), 6.0f, 1e-6f);
}

TEST_F(FuzzFamily, SagSwitchThresholdsTextsAndValues)
{
    // The bounds 0.25 and 0.75 belong to the mode above them.
    const std::pair<float, int> rows[] = {{0.0f, 0}, {0.2f, 0}, {0.25f, 1}, {0.74f, 1}, {0.75f, 2}, {1.0f, 2}};
    for (auto [v, mode] : rows)
        EXPECT_EQ(fuzz::sagMode(v), mode) << v;
    EXPECT_EQ(fuzz::sagText(0), L"No Sag");
    EXPECT_EQ(fuzz::sagText(1), L"Sag 1");
    EXPECT_EQ(fuzz::sagText(2), L"Sag 2");
    EXPECT_EQ(fuzz::sagText(7), L"Error");
    EXPECT_EQ(fuzz::sagLaw(0.5f), L"Sag 1");
    const auto sag = FuzzMember::params(0.5f, 0.5f)[FuzzMember::kSag].choices;
    // Each listed choice falls in a mode of its own. The parentheses keep the macro from splitting
    // the braced list at its commas.
    EXPECT_EQ(std::vector<float>(sag.begin(), sag.end()), (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST_F(FuzzFamily, EnvelopeCoefficientIsATenthOfAMillisecondAtTwiceTheRate)
{
    // The value is 1 - exp(-1 / (2 * 44100 * 0.0001)): the time constant is 8.82 samples at the
    // doubled rate, which gives 0.10719.
    EXPECT_NEAR(fuzz::envelopeCoefficient(2, 44100.0f), 0.10718750f, 1e-7f);
    EXPECT_NEAR(fuzz::envelopeCoefficient(2, 48000.0f), 0.09892489f, 1e-7f);
}

TEST_F(FuzzFamily, KneeClipperLimitsAndCurveBreaks)
{
    const fuzz::KneeClipper knee{0.075f, 25.0f, -0.088f, 10.0f};
    // Each limit is the knee plus the reciprocal of its second number: 0.075 + 1 / 25 = 0.115
    // above and -0.088 - 1 / 10 = -0.188 below.
    EXPECT_NEAR(knee(1e6f), 0.115f, 1e-6f);
    EXPECT_NEAR(knee(-1e6f), -0.188f, 1e-6f);
    EXPECT_EQ(knee(0.05f), 0.05f);
    // The fitted pieces of the basic curve step at their break.
    EXPECT_NEAR(fuzz::curveFuzz(0.19952622f), 0.01362f, 1e-5f);
    // This input is only about one float step above the last one, yet the output rises by 0.0008,
    // so smoothing the join would fail the test.
    EXPECT_NEAR(fuzz::curveFuzz(0.19952623f), 0.01442f, 1e-5f);
    EXPECT_NEAR(fuzz::curveRogerMayer(0.15f), -0.093074381f, 1e-6f);
    EXPECT_NEAR(fuzz::curveOctavia(0.07f), 0.018466394f, 1e-6f);
    EXPECT_NEAR(fuzz::curveSiFuzz(0.5f), 0.20321277f, 1e-6f);
}

TEST_F(FuzzFamily, SiliconGainLaw)
{
    EXPECT_NEAR(fuzz::siliconDriveDb(0.9f), 33.6f, 1e-4f);
    EXPECT_NEAR(fuzz::siliconShelfDb(0.9f), 0.0f, 1e-6f);
    EXPECT_NEAR(fuzz::siliconDriveDb(0.5f), 14.0f, 1e-5f);
    EXPECT_NEAR(fuzz::siliconShelfDb(0.5f), -4.5f, 1e-6f);
    EXPECT_NEAR(fuzz::siliconDriveDb(0.75f), 30.0f, 1e-5f);
}

TEST_F(FuzzFamily, BasicFuzzGainAndVolumeLaws)
{
    // The effect is neither prepared nor run, so setParameter itself has to update the targets.
    fxFuzzBasicMod fx;
    const std::pair<float, float> gains[] = {{0.0f, 0.025118864f}, {0.5f, 0.14927513f}, {1.0f, 1.9887183f}};
    for (auto [v, target] : gains) {
        fx.setParameter(fxFuzzBasicMod::kGain, v);
        EXPECT_NEAR(fx.gainTarget(), target, target * 1e-5f) << v;
    }
    const std::pair<float, float> volumes[] = {{1.0f, 1.8620871f}, {0.5f, 0.21441245f}, {0.0f, 2.8183829e-5f}};
    for (auto [v, target] : volumes) {
        fx.setParameter(fxFuzzBasicMod::kVolume, v);
        // The tolerance is relative because the targets run from 2.8e-5 (-91 dB) to 1.86 (+5.4
        // dB).
        EXPECT_NEAR(fx.volumeTarget(), target, target * 1e-5f) << v;
    }
}

TEST_F(FuzzFamily, BasicFuzzSilenceGivesSilenceAndAStepComesOutInverted)
{
    auto fx = testsig::makeActive<fxFuzzBasicMod>(48000.0f);
    const auto quiet = testsig::runMono(*fx, std::vector<float>(4800, 0.0f));
    // Highest and lowest sample both being exactly zero means the clipper's uneven limits leave no
    // offset at rest.
    EXPECT_EQ(*std::max_element(quiet.begin(), quiet.end()), 0.0f);
    EXPECT_EQ(*std::min_element(quiet.begin(), quiet.end()), 0.0f);
    const auto step = testsig::runMono(*fx, std::vector<float>(480, 0.01f));
    EXPECT_LT(step[200], 0.0f);
}

TEST_F(FuzzFamily, BasicFuzzDriveMovesATenthOfTheWayPerBlock)
{
    auto fx = testsig::makeActive<fxFuzzBasicMod>(48000.0f);
    const float before = fx->gainInUse();
    fx->setParameter(fxFuzzBasicMod::kGain, 1.0f);
    // One run of 128 samples takes one glide step, so nine tenths of the gap must remain; a jump
    // straight to the target would fail.
    testsig::runMono(*fx, std::vector<float>(128, 0.0f));
    EXPECT_NEAR(fx->gainInUse(), before + (fx->gainTarget() - before) * 0.1f, 1e-6f);
}

} // namespace

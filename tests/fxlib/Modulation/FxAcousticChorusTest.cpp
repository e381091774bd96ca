/*
 * Checks an effect that holds both a chorus and a vibrato, with one mode control choosing between
 * them. The tests read the targets that parameters set in the inner engines, then run signals
 * through and compare the output with the input or with a second instance. Effects come from
 * switchedOn(), which has already run silence through them, so the signals start after the power
 * fades. That helper also writes the library-wide sample rate, which the fixture puts back after
 * each test.
 */
#include "Modulation/FxAcousticChorus.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

namespace {

class AcousticChorusTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    // A member rather than a local: gtest builds a new fixture for each test, so the setting
    // covers the whole test body and ends with it.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(AcousticChorusTest, DefaultsGiveTheFixedChorusAtItsRates)
{
    auto fx = chorustest::switchedOn<FxAcousticChorus>(44100.0f);
    EXPECT_EQ(fx->getNumParameters(), 6);
    const stereoChorusCore& core = fx->chorus();
    // The second engine runs at a tenth of the first one's rate, and the two pans mirror each
    // other around the centre: 0.75 and 0.25.
    EXPECT_NEAR(core.engine(0).rateTarget(), 1.834f, 5e-4f);
    EXPECT_NEAR(core.engine(1).rateTarget(), 0.1834f, 5e-5f);
    EXPECT_FLOAT_EQ(core.depth(0), 0.7f);
    EXPECT_FLOAT_EQ(core.depth(1), 0.7f);
    EXPECT_FLOAT_EQ(core.delay(0), 1.0f);
    EXPECT_FLOAT_EQ(core.delay(1), 0.5f);
    EXPECT_FLOAT_EQ(core.pan(0), 0.75f);
    EXPECT_FLOAT_EQ(core.pan(1), 0.25f);
    EXPECT_FLOAT_EQ(core.width(), 0.4f);
    EXPECT_FLOAT_EQ(core.mix(), 1.0f);
    EXPECT_EQ(core.engine(0).voices(), 2);
    EXPECT_EQ(core.engine(0).wave(), ChorusSide::Wave::Sin);
    // The voicing's high-pass sits at 80 Hz, the peaks where documented.
    EXPECT_FLOAT_EQ(fx->voicing(0, 0).frequency, 80.0f);
    EXPECT_FLOAT_EQ(fx->voicing(1, 2).frequency, 774.0f);
    EXPECT_EQ(fx->getParameterText(FxAcousticChorus::kMode), L"Chorus");
    EXPECT_EQ(fx->getParameterText(FxAcousticChorus::kRate), L"5.0");
    EXPECT_EQ(fx->getParameterTypeAndValueList(FxAcousticChorus::kMode),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
}

TEST_F(AcousticChorusTest, ModeRoutesRateAndDepthAndHalfwayStillRunsTheChorus)
{
    const float fs = 48000.0f;
    auto reference = chorustest::switchedOn<FxAcousticChorus>(fs);
    auto halfway = chorustest::switchedOn<FxAcousticChorus>(fs);
    // The halfway value is where label and sound part: the text and the parameter routing already
    // count 0.5 as vibrato, while the audio path still counts it as chorus.
    halfway->setParameter(FxAcousticChorus::kMode, 0.5f);
    EXPECT_EQ(halfway->getParameterText(FxAcousticChorus::kMode), L"Vibrato");
    // Rate and depth went to the vibrato (6 P(0.5) + 4 Hz), the chorus kept its own.
    EXPECT_NEAR(halfway->vibratoRateTarget(), 5.7775f, 5e-4f);
    EXPECT_FLOAT_EQ(halfway->vibratoDepthTarget(), 0.7f);
    EXPECT_NEAR(halfway->chorus().engine(0).rateTarget(), 1.834f, 5e-4f);
    // Moves the rate while the routing points at the vibrato; the chorus target must not follow.
    // The next setting returns the control to the middle before the two effects are compared.
    halfway->setParameter(FxAcousticChorus::kRate, 1.0f);
    EXPECT_NEAR(halfway->chorus().engine(0).rateTarget(), 1.834f, 5e-4f);
    halfway->setParameter(FxAcousticChorus::kRate, 0.5f);
    // At exactly 0.5 the block runs the chorus path with the full dry signal.
    const auto left = testsig::guitar(24000, fs, 1), right = testsig::guitar(24000, fs, 7);
    const auto a = chorustest::runStereo(*reference, {left, right});
    const auto b = chorustest::runStereo(*halfway, {left, right});
    // Exact equality is possible because both instances have run the same number of samples since
    // they were built, so their oscillators stand at the same phase.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // Shows that the chorus is added on top of the dry signal, and keeps the equality above from
    // passing on two effects that merely hand their input through.
    EXPECT_GT(testsig::rms(a.left), 1.1 * testsig::rms(left));
}

TEST_F(AcousticChorusTest, LevelZeroGivesTheInputInBothModes)
{
    const float fs = 48000.0f;
    for (float mode : {1.0f, 0.0f}) {
        SCOPED_TRACE(mode);
        auto fx = chorustest::switchedOn<FxAcousticChorus>(fs);
        fx->setParameter(FxAcousticChorus::kMode, mode);
        fx->setParameter(FxAcousticChorus::kLevel, 0.0f);
        const auto left = testsig::guitar(48000, fs, 1), right = testsig::guitar(48000, fs, 7);
        const auto out = chorustest::runStereo(*fx, {left, right});
        // The first half second, 24000 samples at 48 kHz, is left out so that the level change can
        // settle.
        for (size_t i = 24000; i < left.size(); ++i) {
            ASSERT_NEAR(out.left[i], left[i], 1e-6f) << i;
            ASSERT_NEAR(out.right[i], right[i], 1e-6f) << i;
        }
    }
}

TEST_F(AcousticChorusTest, VibratoAtFullLevelKeepsFourTenthsOfTheDrySignal)
{
    const float fs = 48000.0f;
    auto fx = chorustest::switchedOn<FxAcousticChorus>(fs);
    fx->setParameter(FxAcousticChorus::kMode, 0.0f);
    fx->setParameter(FxAcousticChorus::kDepth, 0.0f);
    fx->setParameter(FxAcousticChorus::kLevel, 1.0f);
    const auto in = testsig::guitar(48000, fs);
    const auto out = chorustest::runOneChannel(*fx, in);
    for (size_t i = 24000; i < in.size(); ++i)
        ASSERT_NEAR(out[i], 0.4f * in[i], 1e-6f) << i;

    // With depth, the modulated copy swings in level at twice the vibrato
    // rate (here 4 Hz at rate 0: a swing every 125 ms).
    fx->setParameter(FxAcousticChorus::kRate, 0.0f);
    fx->setParameter(FxAcousticChorus::kDepth, 1.0f);
    const auto tone = testsig::sine(1000.0f, 0.5f, 96000, fs);
    const auto swung = chorustest::runOneChannel(*fx, tone);
    std::vector<float> envelope;
    // Each window is 480 samples, 10 ms or ten whole periods of the 1 kHz tone, so the tone itself
    // leaves no ripple in the envelope. Starting at 48000 skips the glide to the new depth and
    // leaves (96000 - 48000) / 480 = 100 points.
    for (size_t start = 48000; start + 480 <= swung.size(); start += 480) {
        double sum = 0.0;
        for (size_t i = start; i < start + 480; ++i) {
            const double wet = swung[i] - 0.4 * tone[i];
            sum += wet * wet;
        }
        envelope.push_back(static_cast<float>(std::sqrt(sum / 480.0)));
    }
    // 100 envelope points a second: the strongest swing lies at 8 Hz.
    std::vector<float> centred(envelope);
    // The average level is taken out so that this constant part does not mask the swing in the
    // frequency search.
    double mean = 0.0;
    for (float e : envelope)
        mean += e;
    mean /= static_cast<double>(envelope.size());
    for (float& e : centred)
        e -= static_cast<float>(mean);
    EXPECT_NEAR(testsig::peakFrequency(centred, 100.0f, 2.0f, 20.0f, 0.5f), 8.0f, 0.6f);
}

TEST_F(AcousticChorusTest, AMonoBlockRunsTheLeftSideAlone)
{
    const float fs = 44100.0f;
    auto fx = chorustest::switchedOn<FxAcousticChorus>(fs);
    const auto in = testsig::guitar(22050, fs);
    const auto out = chorustest::runOneChannel(*fx, in);
    double differs = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i]));
        differs += std::fabs(out[i] - in[i]);
    }
    // Over 22050 samples this asks for a mean difference above about 0.000045, enough to tell a
    // working chorus from a bypass.
    EXPECT_GT(differs, 1.0);
}

} // namespace

/*
 * Checks an octaver that mixes a dry level with one voice an octave down and one an octave up. The
 * first test reads levels and shifters straight from a new instance; the others run audio through
 * an active one and turn levels to zero to single out the part they measure.
 */
#include "Modulation/FxOctaver.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

namespace {

class OctaverTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    // A fixture member, so flush-to-zero lasts for the whole test body.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(OctaverTest, DefaultsTaperGainsAndShifts)
{
    FxOctaver fx;
    EXPECT_EQ(fx.getNumParameters(), 3);
    const struct {
        int index;
        float value, gain;
    } rows[] = {{FxOctaver::kDryLevel, 0.7f, 0.508f}, {FxOctaver::kDownLevel, 0.45f, 0.254f},
                {FxOctaver::kUpLevel, 0.05f, 0.0196f}};
    for (const auto& row : rows) {
        EXPECT_EQ(fx.getParameter(row.index), row.value);
        EXPECT_NEAR(fx.level(row.index).targetGain, row.gain, 5e-4f) << row.index;
        // Nothing has been processed yet: setting a level moves only its target, and the gain in
        // use still stands at zero.
        EXPECT_EQ(fx.level(row.index).currentGain, 0.0f);
    }
    EXPECT_EQ(fx.downShifter().getSemitone(), -12.0f);
    EXPECT_EQ(fx.upShifter().getSemitone(), 12.0f);
    EXPECT_EQ(fx.getParameterText(FxOctaver::kDryLevel), L"7.0");
    // With three parameters, index 3 is one past the end: the write is dropped and the read gives
    // 0.
    fx.setParameter(3, 0.9f);
    EXPECT_EQ(fx.getParameter(3), 0.0f);
}

TEST_F(OctaverTest, A220HzToneGivesVoicesAt110And440Hz)
{
    const float fs = 44100.0f;
    const auto tone = testsig::sine(220.0f, 0.3f, 88200, fs);
    // Each call builds a new effect with just one voice at full level, so neither the dry tone nor
    // the other voice can supply the peak.
    auto voice = [&](int index) {
        auto fx = testsig::makeActive<FxOctaver>(fs);
        fx->setParameter(FxOctaver::kDryLevel, 0.0f);
        fx->setParameter(FxOctaver::kDownLevel, index == FxOctaver::kDownLevel ? 1.0f : 0.0f);
        fx->setParameter(FxOctaver::kUpLevel, index == FxOctaver::kUpLevel ? 1.0f : 0.0f);
        return testsig::runMono(*fx, tone, 256);
    };
    const auto down = voice(FxOctaver::kDownLevel);
    const auto up = voice(FxOctaver::kUpLevel);
    // The search from 50 to 1000 Hz takes in 110, 220 and 440 Hz, so a stronger leak of the input
    // tone would be found instead.
    EXPECT_NEAR(testsig::peakFrequency(down, fs, 50.0f, 1000.0f, 0.5f, 44100), 110.0f, 1.0f);
    EXPECT_NEAR(testsig::peakFrequency(up, fs, 50.0f, 1000.0f, 0.5f, 44100), 440.0f, 1.0f);
}

TEST_F(OctaverTest, WithoutVoicesTheOutputIsTheDryTaperTimesTheInput)
{
    const float fs = 48000.0f;
    auto fx = testsig::makeActive<FxOctaver>(fs);
    fx->setParameter(FxOctaver::kDownLevel, 0.0f);
    fx->setParameter(FxOctaver::kUpLevel, 0.0f);
    const auto in = testsig::guitar(96000, fs);
    const auto out = testsig::runMono(*fx, in, 128);
    const float gain = fx->level(FxOctaver::kDryLevel).targetGain;
    // The first second is skipped because the gains are still moving from zero to their targets.
    for (size_t i = 48000; i < in.size(); ++i)
        ASSERT_NEAR(out[i], gain * in[i], 2e-5f) << i;
}

TEST_F(OctaverTest, APowerCycleClearsTheVoicesAndResumesAtTheirOctaves)
{
    const float fs = 48000.0f;
    auto fx = testsig::makeActive<FxOctaver>(fs);
    // With the dry level at zero, whatever is heard comes from the two voices, which keep their
    // default levels.
    fx->setParameter(FxOctaver::kDryLevel, 0.0f);
    testsig::runMono(*fx, testsig::guitar(48000, fs), 128);
    fx->powerOn(false);
    // Eight silent blocks run between switching off and reading the shifters.
    testsig::runMono(*fx, std::vector<float>(1024, 0.0f), 128);
    EXPECT_EQ(fx->downShifter().getCurrentSemitone(), -12.0f);
    EXPECT_EQ(fx->upShifter().getCurrentSemitone(), 12.0f);
    // Switched on again into silence: nothing of the guitar comes back.
    fx->powerOn(true);
    const auto after = testsig::runMono(*fx, std::vector<float>(9600, 0.0f), 128);
    // Exact zero is asked for, so even a faint remnant of the guitar in a shifter would fail.
    for (float v : after)
        ASSERT_EQ(v, 0.0f);
}

} // namespace

/*
 * Checks the Panther Cub V2 delay in two ways: knob laws read straight from the effect's targets
 * and static functions, and behaviour heard by running buffers through it. The table tests use a
 * bare Fx and need no audio, while the audio tests build theirs with makeOn at 48 kHz. The
 * expected numbers depend on each other: the dry-gain audio test holds only because the tables put
 * volume 0.5 at unity and mix 0 at +9 dB dry. The tempo and lamp tests set the delay first and
 * then watch its effect on the line or the lamp.
 */
#include "Delay/FxJHSPantherCubV2.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;
using Fx = FxJHSPantherCubV2;

class FxJHSPantherCubV2Test : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so this mode is held for one test body and
    // released before the next.
    platform::ScopedFlushToZero ftz_;
};

// Takes a gain above zero; a gain of 0 gives minus infinity, which no EXPECT_NEAR can match.
float db(float gain)
{
    return 20.0f * std::log10(gain);
}

TEST_F(FxJHSPantherCubV2Test, MixVolumeAndRepeatsFollowTheirTables)
{
    Fx fx;
    const struct {
        float mix, dryDb, wetDb;
    } mixes[] = {{0.0f, 9.0f, -120.0f}, {0.4f, 1.8f, -3.75f}, {0.5f, 0.0f, 0.0f}, {1.0f, -200.0f, 9.0f}};
    for (const auto& row : mixes) {
        fx.setParameter(Fx::kMix, row.mix);
        // The -200 entry is a marker, not a level: at full mix the dry gain must be exactly 0,
        // which has no decibel value, so that row compares the gain itself. The wet side has no
        // such row, since mix 0 leaves it at -120 dB, a gain of 1e-6.
        if (row.dryDb > -199.0f)
            EXPECT_NEAR(db(fx.dryTarget()), row.dryDb, 1e-3f) << row.mix;
        else
            EXPECT_EQ(fx.dryTarget(), 0.0f);
        EXPECT_NEAR(db(fx.wetTarget()), row.wetDb, 1e-3f) << row.mix;
    }
    // The law is not a straight line and passes unity before the end of the knob: 0.4 gives 0.325,
    // but 0.75 already gives 1.04.
    const struct {
        float v, feedback;
    } repeats[] = {{0.0f, 0.0f}, {0.13f, 0.075f}, {0.4f, 0.325f}, {0.75f, 1.04f}, {1.0f, 1.09f}};
    for (const auto& row : repeats)
        EXPECT_NEAR(Fx::repeatsFeedback(row.v), row.feedback, 1e-5f) << row.v;
    // The points up to the middle fit twice the knob (0.4 gives 0.8), the top is +12 dB (3.98),
    // and 0.0009 must read as full silence rather than 0.0018.
    const struct {
        float v, gain;
    } volumes[] = {{0.0009f, 0.0f}, {0.4f, 0.8f}, {0.5f, 1.0f}, {1.0f, 3.9810717f}};
    for (const auto& row : volumes) {
        fx.setParameter(Fx::kVolume, row.v);
        EXPECT_NEAR(fx.volumeTarget(), row.gain, 1e-5f) << row.v;
    }
    // The knob runs downwards and mirrors around 0.5. It is steeper near the middle: the quarter
    // from 0.25 to 0.5 covers 5 dB, the one from 0 to 0.25 only 2.5 dB.
    const struct {
        float v, shelfDb;
    } eq[] = {{0.0f, 7.5f}, {0.25f, 5.0f}, {0.5f, 0.0f}, {0.75f, -5.0f}, {1.0f, -7.5f}};
    for (const auto& row : eq)
        EXPECT_NEAR(Fx::eqShelfDb(row.v), row.shelfDb, 1e-5f) << row.v;
    // The saturator passes small values and never reaches its ceiling.
    EXPECT_EQ(Fx::saturate(0.15f), 0.15f);
    EXPECT_LT(Fx::saturate(100.0f), 1.32468f);
    // Exact equality demands an odd curve, so positive and negative halves are shaped alike.
    EXPECT_EQ(Fx::saturate(-3.0f), -Fx::saturate(3.0f));
}

TEST_F(FxJHSPantherCubV2Test, TimesSubdivisionsAndTempo)
{
    Fx fx;
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"390ms");
    fx.setParameter(Fx::kTime, 1.0f);
    fx.setParameter(Fx::kSubdivision, 1.0f); // triplet: 30 ms, raised to 90
    EXPECT_EQ(fx.getParameterText(Fx::kSubdivision), L"Triplet");
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"90ms");
    // At 120 BPM a beat is 60000 / 120 = 500 ms. With sync on, the beat replaces the knob's time,
    // which still stands at 1.0.
    fx.setBpm(120.0f);
    fx.setParameter(Fx::kTempoSync, 1.0f);
    fx.setParameter(Fx::kSubdivision, 0.0f);
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"500ms");
    // A dotted eighth is three quarters of a beat: 0.75 * 500 = 375 ms.
    fx.setParameter(Fx::kSubdivision, 0.3f);
    EXPECT_EQ(fx.getParameterText(Fx::kSubdivision), L"Dotted 8th");
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"375ms");
    EXPECT_EQ(fx.getParameterText(Fx::kTempoSync), L"BPM ON");
    EXPECT_EQ(fx.getParameterText(Fx::kModulation), L"MOD OFF");
    EXPECT_EQ(fx.getParameterText(Fx::kModSpeed), L"Slow");
    EXPECT_EQ(fx.getParameterText(Fx::kEq), L"5.0");
    EXPECT_EQ(fx.getParameterText(12), L"0.0");
}

TEST_F(FxJHSPantherCubV2Test, MixZeroIsTheDrySignalAtPlusNineDecibels)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kMix, 0.0f);
    fx->setParameter(Fx::kVolume, 0.5f);
    // Repeats are turned up on purpose: with the wet gain at -120 dB they must not show in the
    // level.
    fx->setParameter(Fx::kRepeats, 0.7f);
    const auto in = testsig::sine(300.0f, 0.1f, 96000, rate);
    const auto out = runStereo(*fx, in, {}).left;
    // Volume 0.5 is unity, so the mix stage's +9 dB is the whole difference between output and
    // input; the input's own level cancels out.
    EXPECT_NEAR(testsig::rmsDb(out, 48000) - testsig::rmsDb(in, 48000), 9.0, 0.05);
}

TEST_F(FxJHSPantherCubV2Test, TempoChangeClearsTheLinesEvenWithSyncOff)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kModulation, 1.0f);
    runStereo(*fx, testsig::guitar(48000, rate), {});
    fx->setBpm(100.0f);
    // The read jumps to its new time instead of gliding there.
    EXPECT_EQ(fx->currentDelay(), fx->targetDelay());
    // At 48 kHz 390 ms is 18720 samples, so this whole run of 18000 falls within the first repeat.
    // A line that still held the guitar would be heard from the start; the check begins at 4000 to
    // let the filters ring out.
    const auto out = runStereo(*fx, std::vector<float>(18000, 0.0f), {}).left;
    // The 390 ms repeats are gone; only the filters' short tails remain.
    for (size_t k = 4000; k < out.size(); ++k)
        ASSERT_LT(std::fabs(out[k]), 1e-4f) << k;
}

TEST_F(FxJHSPantherCubV2Test, LampBlinksAtTheRepeatRate)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kTime, 0.0f); // 1 s
    fx->onBpmChanged();
    // The extremes start at the opposite ends of the lamp's 0 to 1 range, so that the first
    // reading replaces them.
    float lamp = -1.0f, low = 1.0f, high = 0.0f;
    // 375 * 128 = 48000 samples, one full period of a 1 s delay, so the lamp must pass both its
    // dark and its bright end whatever phase it starts in.
    for (int block = 0; block < 375; ++block) { // one second in 128-sample blocks
        runStereo(*fx, std::vector<float>(128, 0.0f), {});
        ASSERT_TRUE(fx->getRealtimeData(Fx::kLamp, &lamp, 4));
        low = std::min(low, lamp);
        high = std::max(high, lamp);
    }
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
    EXPECT_EQ(fx->realtimeDataSize(1), 0);
    EXPECT_FALSE(fx->getRealtimeData(1, &lamp, 4));
    // A buffer smaller than one float is refused.
    EXPECT_FALSE(fx->getRealtimeData(Fx::kLamp, &lamp, 3));
}

} // namespace

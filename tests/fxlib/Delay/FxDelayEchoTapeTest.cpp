/*
 * Checks a stereo echo with three playback heads, first by its laws and then by its sound. The
 * early tests read gains, filter corners, texts and the saturation curve from an effect that never
 * runs audio. The later ones run blocks through an effect from makeOn and follow its heads. For
 * each head, headTime is the time asked for and currentDelay the place it has reached; the two
 * part while a glide or the wow is at work and meet again after reset or a synced tempo change.
 */
#include "Delay/FxDelayEchoTape.h"

#include "Common/tempo/DelayBPM.h"
#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;
using Fx = FxDelayEchoTape;

class FxDelayEchoTapeTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

// Reads the published output peak in dB. The start value of 99 lies far from the levels the tests
// expect, so a read that wrote nothing shows in the result as well as in the failed check.
float realtimeLevel(Fx& fx)
{
    float level = 99.0f;
    EXPECT_TRUE(fx.getRealtimeData(Fx::kOutputPeakDb, &level, sizeof level));
    return level;
}

TEST_F(FxDelayEchoTapeTest, DefaultsHearAllHeadsAtTheDocumentedLaws)
{
    Fx fx;
    EXPECT_EQ(fx.getParameterText(Fx::kHeadMode), L"Mode: 7");
    // The text counts the modes from 1 and headMode() from 0, so "Mode: 7" is 6 here.
    EXPECT_EQ(fx.headMode(), 6);
    EXPECT_NEAR(fx.feedback(), 0.70286f, 1e-5f);
    EXPECT_NEAR(fx.echoLevelTarget(), 0.7062688f, 1e-7f);
    EXPECT_EQ(fx.leftEchoGainTarget(), 1.0f);
    EXPECT_EQ(fx.rightEchoGainTarget(), 1.0f);
    EXPECT_EQ(fx.getParameterText(Fx::kTempoSync), L"ON");
    EXPECT_EQ(fx.getParameterText(Fx::kPan), L"0");
    EXPECT_EQ(fx.getParameterText(Fx::kInputLevel), L"+0.00dB");
    EXPECT_NEAR(fx.loopLowPassHz(), 5499.27f, 0.01f);
    EXPECT_NEAR(fx.wowLow(), 13.23f, 1e-4f);
    EXPECT_NEAR(fx.wowHigh(), 30.87f, 1e-4f);

    const struct {
        float age, lowPassHz;
    } ages[] = {{0.0f, 14983.95f}, {1.0f, 1500.0f}};
    for (const auto& row : ages) {
        fx.setParameter(Fx::kTapeAge, row.age);
        EXPECT_NEAR(fx.loopLowPassHz(), row.lowPassHz, 0.01f) << row.age;
    }
    // Full feedback lies just above unity, so this gain alone does not make the repeats die away.
    fx.setParameter(Fx::kFeedback, 1.0f);
    EXPECT_NEAR(fx.feedback(), 1.0009f, 1e-4f);
}

TEST_F(FxDelayEchoTapeTest, TextsFollowTheirFormats)
{
    Fx fx;
    // The value is handed to the text call, so nothing has to be set first. The dB rows are linear
    // around 0.5: treble at 0.75 is 0.25 x 24 = +6 dB, input at 0.4 is -0.1 x 30 = -3 dB. Pan at
    // 0.499 already reads as centre, and sync at exactly 0.5 is still off.
    const struct {
        int index;
        float value;
        const wchar_t* text;
    } rows[] = {
        {Fx::kPan, 0.0f, L"50L"},          {Fx::kPan, 1.0f, L"50R"},           {Fx::kPan, 0.499f, L"0"},
        {Fx::kOutputLevel, 0.0f, L"-15.0dB"}, {Fx::kOutputLevel, 1.0f, L"+15.0dB"},
        {Fx::kInputLevel, 0.4f, L"-3.00dB"}, {Fx::kBass, 0.0f, L"-12.0dB"},    {Fx::kTreble, 0.75f, L"+6.00dB"},
        {Fx::kHeadMode, 0.0f, L"Mode: 1"}, {Fx::kHeadMode, 1.0f, L"Mode: 7"}, {Fx::kTempoSync, 0.5f, L"OFF"},
        {Fx::kEchoLevel, 0.25f, L"2.5"},   {Fx::kHead1Time, 0.0f, L"1/32"},    {20, 0.3f, L"3.0"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fx.getParameterText(row.index, row.value), row.text) << row.index << " " << row.value;
    // With sync off the head texts turn from note names into milliseconds that follow the repeat
    // rate.
    fx.setParameter(Fx::kTempoSync, 0.0f);
    fx.setParameter(Fx::kRepeatRate, 1.0f);
    EXPECT_EQ(fx.getParameterText(Fx::kHead1Time), L"266");
    EXPECT_EQ(fx.getParameterText(Fx::kHead3Time), L"734");
    EXPECT_EQ(fx.getParameterText(Fx::kHead2Time, 0.0f), L"131");
    EXPECT_EQ(fx.getParameter(14), 0.0f);
    EXPECT_EQ(fx.getParameterText(14), L"0.0");
    // A mode off the list is held to the last one, never the bare send.
    fx.setParameter(Fx::kHeadMode, 0.5f);
    EXPECT_EQ(fx.headMode(), 6);
}

TEST_F(FxDelayEchoTapeTest, SaturationIsFlatBeyondItsTurningPointsAndInverts)
{
    Fx fx;
    // The curve is lopsided: a large negative input ends at about half the height of a large
    // positive one, and both come out with the opposite sign.
    EXPECT_NEAR(fx.saturate(-10.0f), 0.5741f, 1e-4f);
    EXPECT_NEAR(fx.saturate(10.0f), -1.1294f, 1e-4f);
    EXPECT_NEAR(fx.saturate(1e-4f) / 1e-4f, -1.3f, 1e-3f);
}

TEST_F(FxDelayEchoTapeTest, SyncedHeadsPlayNotesInOneTwoFour)
{
    const float rate = 44100.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setBpm(120.0f);
    // From row 1 up, a note twice as long lies three rows on, so knob 0.14 gives 1, 4, 7. From row
    // 0 the first doubling is a single row, 1/32 to 1/16, which gives 0, 1, 4.
    const struct {
        float knob;
        int rows[3];
    } cases[] = {{0.0f, {0, 1, 4}}, {0.1f, {0, 1, 4}}, {0.14f, {1, 4, 7}}, {0.75f, {5, 8, 11}}, {1.0f, {7, 10, 13}}};
    for (const auto& c : cases) {
        fx->setParameter(Fx::kRepeatRate, c.knob);
        for (int h = 0; h < 3; ++h) {
            EXPECT_EQ(fx->headRow(h), c.rows[h]) << c.knob << " head " << h;
            // Turns a row back into a knob position in the middle of that row, clear of rounding
            // at its edges: row 4 gives 4.5 / 13 = 0.346, and 0.346 x 13 cut to a whole number is
            // 4 again.
            const float knob = (static_cast<float>(c.rows[h]) + 0.5f) / 13.0f;
            EXPECT_FLOAT_EQ(fx->headTime(h), DelayBPM::getBPMTime(knob, 120.0f) * rate);
        }
    }
    // Rows 0, 1, 4: 1/32, 1/16, 1/8 at 120 BPM.
    fx->setParameter(Fx::kRepeatRate, 0.0f);
    EXPECT_FLOAT_EQ(fx->headTime(0), 0.0625f * rate);
    EXPECT_FLOAT_EQ(fx->headTime(2), 0.25f * rate);
    EXPECT_EQ(fx->getParameterText(Fx::kHead3Time), L"1/8");
}

TEST_F(FxDelayEchoTapeTest, FreeTimesGlideAndResetStartsTheHeadsAtTheirTimes)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kTempoSync, 0.0f);
    // Puts the heads at their free times, so the glide measured below starts from rest.
    fx->reset();
    const double before = fx->head(0).currentDelay();
    fx->setParameter(Fx::kRepeatRate, 1.0f); // head 1: 266 ms
    EXPECT_FLOAT_EQ(fx->headTime(0), 0.266f * rate);
    runStereo(*fx, std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.0f));
    // 4800 samples of a 100000-sample time constant: about 4.7 % of the way.
    const double moved = (fx->head(0).currentDelay() - before) / (fx->headTime(0) - before);
    EXPECT_NEAR(moved, 1.0 - std::exp(-0.048), 0.01);
    fx->reset();
    for (int h = 0; h < 3; ++h)
        EXPECT_EQ(fx->head(h).currentDelay(), fx->headTime(h)) << h;
}

TEST_F(FxDelayEchoTapeTest, WowDriftsHeadsOneAndThreeLongAndHeadTwoShort)
{
    auto fx = makeOn<Fx>(48000.0f);
    fx->reset();
    runStereo(*fx, std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.0f));
    // Two seconds of a 2.27 s drift toward 13 to 31 samples off the target,
    // even on heads a second long (a single-precision glide would not move).
    const double drift[3] = {fx->head(0).currentDelay() - fx->headTime(0),
                             fx->head(1).currentDelay() - fx->headTime(1),
                             fx->head(2).currentDelay() - fx->headTime(2)};
    // Two seconds cover roughly 60 % of such a drift: about 8 samples toward a target of 13 and 19
    // toward one of 31. That leaves room on both sides of the limits 5 and 31.
    EXPECT_GT(drift[0], 5.0);
    EXPECT_LT(drift[1], -5.0);
    EXPECT_GT(drift[2], 5.0);
    for (double d : drift)
        EXPECT_LT(std::fabs(d), 31.0);
}

TEST_F(FxDelayEchoTapeTest, FirstEchoComesInvertedAfterTheHeadTime)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kTempoSync, 0.0f);
    fx->setParameter(Fx::kRepeatRate, 0.0f); // head 1: 69 ms
    fx->setParameter(Fx::kHeadMode, 0.0f);
    fx->setParameter(Fx::kFeedback, 0.0f);
    fx->reset();
    runStereo(*fx, std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)); // gains glide up
    const auto out = runStereo(*fx, delaytest::impulse(9600, 0.1f), delaytest::impulse(9600, 0.1f));
    size_t loudest = 1;
    // The search starts at sample 1 because the dry impulse sits at sample 0 and would win.
    for (size_t k = 1; k < out.left.size(); ++k)
        if (std::fabs(out.left[k]) > std::fabs(out.left[loudest]))
            loudest = k;
    // The head's own place is used rather than headTime: 69 ms is 3312 samples, but the wow has
    // moved the head some samples away by now.
    const double head = fx->head(0).currentDelay();
    EXPECT_GE(static_cast<double>(loudest), head - 2.0);
    EXPECT_LE(static_cast<double>(loudest), head + 6.0);
    EXPECT_LT(out.left[loudest], 0.0f);
    EXPECT_EQ(out.left[loudest], out.right[loudest]); // centred pan
}

TEST_F(FxDelayEchoTapeTest, SilencePublishesTheFloorAndOnlyFloatSizesAreWritten)
{
    auto fx = makeOn<Fx>(44100.0f);
    runStereo(*fx, std::vector<float>(4410, 0.0f), std::vector<float>(4410, 0.0f));
    EXPECT_EQ(realtimeLevel(*fx), -20.0f);
    float small = 5.0f;
    EXPECT_FALSE(fx->getRealtimeData(Fx::kOutputPeakDb, &small, 2));
    EXPECT_FALSE(fx->getRealtimeData(1, &small, 4));
    // Both refused reads, one with too small a size and one with an unknown index, must leave the
    // caller's value alone.
    EXPECT_EQ(small, 5.0f);
    EXPECT_EQ(fx->realtimeDataSize(0), 4);
    EXPECT_EQ(fx->realtimeDataSize(1), 0);
    // A full-scale output reads near 0 dB.
    runStereo(*fx, std::vector<float>(4410, 1.0f), std::vector<float>(4410, 1.0f));
    EXPECT_GT(realtimeLevel(*fx), -1.0f);
}

TEST_F(FxDelayEchoTapeTest, TempoChangeRestartsSyncedRepeatsSilentAndLeavesFreeTimes)
{
    auto fx = makeOn<Fx>(48000.0f);
    std::vector<float> x(48000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.5f * std::sin(0.02f * static_cast<float>(k));
    runStereo(*fx, x, x);
    fx->setBpm(100.0f);
    for (int h = 0; h < 3; ++h)
        EXPECT_EQ(fx->head(h).currentDelay(), fx->headTime(h));
    // Head 1 is now 1/8t, 9600 samples: once the tone shelves have rung out
    // nothing sounds before it.
    const auto out = runStereo(*fx, std::vector<float>(9000, 0.0f), std::vector<float>(9000, 0.0f));
    for (size_t k = 2000; k < out.left.size(); ++k)
        ASSERT_LT(std::fabs(out.left[k]), 1e-4f) << k;

    fx->setParameter(Fx::kTempoSync, 0.0f);
    runStereo(*fx, x, x);
    // The head may still be gliding here. No audio runs between these readings and the checks, so
    // exact equality shows that the tempo alone moved nothing.
    const float time = fx->headTime(0);
    const double current = fx->head(0).currentDelay();
    fx->setBpm(140.0f);
    EXPECT_EQ(fx->headTime(0), time);
    EXPECT_EQ(fx->head(0).currentDelay(), current);
}

} // namespace

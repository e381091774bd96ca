/*
 * Sets the wah's parameters and tempo, runs mono buffers through it and reads back centre
 * frequency, quality, gain, period and texts. Effects come from testsig::makeActive at 48 kHz. The
 * control value moves while samples run, so most tests process some audio between a setting and
 * the reading that depends on it. The pattern shapes are checked without an instance, through a
 * static function of pattern, time and period.
 */
#include "Filter/fxVoxWah.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Returns a wah in manual mode that has not run yet; a caller that moves the pedal away from the
// heel runs samples before reading the centre.
std::unique_ptr<fxVoxWah> manualVox(float pedal)
{
    auto fx = testsig::makeActive<fxVoxWah>(48000.0f);
    fx->setParameter(fxVoxWah::kMode, 0.0f);
    fx->setParameter(fxVoxWah::kPedal, pedal);
    return fx;
}

TEST(fxVoxWah, PedalSweepsFrom580HzQ06To2050HzQ018)
{
    platform::ScopedFlushToZero ftz;
    auto heel = manualVox(0.0f);
    // -23.5 dB away from the peak, +21.5 dB at it.
    EXPECT_NEAR(testsig::toneGainDb(*heel, 580.0f, 48000.0f), 21.5, 0.05);
    EXPECT_NEAR(testsig::toneGainDb(*heel, 23000.0f, 48000.0f), -23.5, 0.05);
    EXPECT_NEAR(heel->centreHz(), 580.0f, 0.01f);
    EXPECT_NEAR(heel->quality(), 0.6f, 1e-5f);

    auto toe = manualVox(1.0f);
    // One second of silence lets the control reach the toe; the centre is read only afterwards.
    testsig::runMono(*toe, std::vector<float>(48000, 0.0f));
    EXPECT_NEAR(toe->centreHz(), 2050.0f, 0.1f);
    EXPECT_NEAR(toe->quality(), 0.18f, 1e-4f);
    EXPECT_NEAR(testsig::toneGainDb(*toe, toe->centreHz(), 48000.0f), 21.5, 0.05);
}

TEST(fxVoxWah, PeriodFollowsTheKnobOrTheTempo)
{
    const float rate = 48000.0f;
    auto fx = testsig::makeActive<fxVoxWah>(rate);
    // Defaults: the half note at 60 BPM, doubled by pattern 2.
    EXPECT_FLOAT_EQ(fx->periodSeconds(), 2.0f);
    // At 60 BPM a half note is 2 s, or 96000 samples, and pattern 2 doubles that to 192000.
    // periodSeconds() leaves the doubling out.
    EXPECT_DOUBLE_EQ(fx->periodSamples(), 4.0 * rate);
    fx->setBpm(120.0f);
    EXPECT_FLOAT_EQ(fx->periodSeconds(), 1.0f);
    EXPECT_DOUBLE_EQ(fx->periodSamples(), 2.0 * rate);
    EXPECT_EQ(fx->getParameterText(fxVoxWah::kSpeed), L"1/2");

    fx->setParameter(fxVoxWah::kSync, 0.0f);
    const struct {
        float value, seconds;
        const wchar_t* text;
    } free[] = {{0.0f, 0.125f, L"125 ms"}, {1.0f, 1.0f, L"1000 ms"}, {-5.0f, 0.125f, L"-4250 ms"}};
    for (const auto& c : free) {
        // The period is held at 0.125 s from below while the text follows the raw value: 125 + 875
        // x -5 = -4250 ms.
        fx->setParameter(fxVoxWah::kSpeed, c.value);
        EXPECT_FLOAT_EQ(fx->periodSeconds(), c.seconds) << c.value;
        EXPECT_EQ(fx->getParameterText(fxVoxWah::kSpeed), c.text) << c.value;
    }
}

TEST(fxVoxWah, TempoRestartsTheOscillatorOnlyWhenThePeriodChanges)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxVoxWah>(48000.0f);
    fx->setParameter(fxVoxWah::kMode, 0.5f);
    testsig::runMono(*fx, std::vector<float>(1000, 0.0f));
    const double position = fx->lfoPosition();
    // The position must have left 0, or the restart checked below would prove nothing.
    ASSERT_GT(position, 0.0);
    fx->setBpm(60.0f);
    EXPECT_EQ(fx->lfoPosition(), position) << "same tempo, same period";
    fx->setBpm(140.0f);
    EXPECT_EQ(fx->lfoPosition(), 0.0) << "new period";

    // A tempo that gives no usable period never reaches it.
    const float period = fx->periodSeconds();
    // A half note lasts 120 / bpm seconds, so these give an infinite, a negative, a NaN and a zero
    // period; the one from 140 BPM has to survive each.
    for (float bpm : {0.0f, -60.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        fx->setBpm(bpm);
        EXPECT_EQ(fx->periodSeconds(), period) << bpm;
    }
    const auto out = testsig::runMono(*fx, testsig::guitar(9600, 48000.0f));
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(fxVoxWah, ValuesOnTheEdgesRunOneSettingWhileTheirTextsNameTheNext)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxVoxWah>(48000.0f);
    const struct {
        int index;
        float value;
        const wchar_t* text;
    } edges[] = {{fxVoxWah::kMode, 0.25f, L"Mode: LFO"}, {fxVoxWah::kPattern, 0.8f, L"Mode 4"},
                 {fxVoxWah::kSync, 0.5f, L"BPM: Off"}};
    // The value that runs and the text are checked apart, since they split the range differently
    // at these exact values.
    for (const auto& e : edges) {
        fx->setParameter(e.index, e.value);
        EXPECT_EQ(fx->getParameterText(e.index), e.text);
    }
    // Pattern 5 runs; the tempo still moves the period; the mode is manual.
    EXPECT_EQ(fx->pattern(), 5);
    fx->setBpm(120.0f);
    EXPECT_FLOAT_EQ(fx->periodSeconds(), 1.0f);
    // The control settling on the pedal value shows that no oscillator drives it, although the
    // mode text reads LFO.
    fx->setParameter(fxVoxWah::kPedal, 0.7f);
    testsig::runMono(*fx, std::vector<float>(30000, 0.0f));
    EXPECT_NEAR(fx->control(), 0.7f, 1e-3f);
}

TEST(fxVoxWah, PatternsRiseAndFallOverTheirSegments)
{
    // A multiple of 128, so each instant below is a whole sample. Pattern 2 rises over 5600
    // samples and falls over 800: sample 2800 and sample 6000 both read 0.5.
    const double T = 6400.0;
    const struct {
        int pattern;
        double t;
        float value;
    } cases[] = {{1, 0.0, 0.0f},     {1, T / 4, 0.5f},      {1, 3 * T / 4, 0.5f},   {2, 7 * T / 16, 0.5f},
                 {2, 7 * T / 8, 1.0f}, {2, 15 * T / 16, 0.5f}, {3, 15 * T / 32, 0.5f}, {4, T / 16, 0.5f},
                 {4, 3 * T / 16, 0.5f}, {4, T / 4, 0.0f},     {5, 5 * T / 16, 0.5f},  {5, 7 * T / 16, 0.5f},
                 {5, T / 2, 0.0f},     {5, T - T / 128, 0.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(fxVoxWah::patternValue(c.pattern, c.t, T), c.value, 1e-6f) << c.pattern << " at " << c.t;
}

TEST(fxVoxWah, SilenceInAutoSettlesAt580HzAndManualKeepsTheLastPosition)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxVoxWah>(48000.0f);
    testsig::runMono(*fx, testsig::guitar(48000, 48000.0f));
    ASSERT_GT(fx->control(), 0.05f);
    fx->setParameter(fxVoxWah::kMode, 0.0f);
    // Read after the switch to manual and before more audio; no pedal value is set here, so what
    // is held comes from the automatic run.
    const float held = fx->control();
    testsig::runMono(*fx, std::vector<float>(2000, 0.0f));
    EXPECT_GT(fx->control(), 0.5f * held) << "the pedal value keeps the last automatic position";

    fx->setParameter(fxVoxWah::kMode, 1.0f);
    testsig::runMono(*fx, std::vector<float>(96000, 0.0f));
    EXPECT_LT(fx->control(), 1e-4f);
    EXPECT_NEAR(fx->centreHz(), 580.0f, 0.5f);
}

} // namespace

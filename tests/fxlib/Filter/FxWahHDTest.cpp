/*
 * Drives the wah by its pedal, its oscillator and its envelope, and reads the resulting sweep back
 * through position(), centreHz(), quality() and control(). Running instances come from
 * testsig::makeActive, get their parameters, are fed a mono signal and then have their state or
 * output compared with expected figures. The control glides, so a parameter change shows only
 * after samples have run, and the length of each signal is part of its case.
 */
#include "Filter/FxWahHD.h"

#include "Common/Taper.h"
#include "platform/ScopedFlushToZero.h"
#include "support/KnobSolve.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The pedal is set after activation, so the position still has to glide to it; callers run samples
// before they read a settled value.
std::unique_ptr<FxWahHD> manualWah(float pedal, float rate = 48000.0f)
{
    auto fx = testsig::makeActive<FxWahHD>(rate);
    fx->setParameter(FxWahHD::kMode, 0.0f);
    fx->setParameter(FxWahHD::kPedal, pedal);
    return fx;
}

TEST(FxWahHD, ManualHeelSitsAtTheLowerCornerAndToeJustBelowTheUpper)
{
    platform::ScopedFlushToZero ftz;
    // Low-pass type, voicing 4 (600 to 1860 Hz), resonance 0.5.
    const float q = 2.5f * Taper::law(0, 0.5f) + 0.5f;
    auto heel = manualWah(0.0f);
    testsig::runMono(*heel, testsig::guitar(4800, 48000.0f));
    EXPECT_EQ(heel->position(), 0.0f);
    EXPECT_EQ(heel->centreHz(), 600.0f);
    EXPECT_NEAR(heel->quality(), 8.5f * q, 1e-5f);

    auto toe = manualWah(1.0f);
    // One second is far longer than the glide needs, since 0.999^48000 is about 1e-21, so the
    // remaining gap is float rounding.
    testsig::runMono(*toe, std::vector<float>(48000, 0.0f));
    const float P = toe->position();
    // T(1)^1.3 = 0.99845; the 0.001 glide rests 3e-5 short of 1 in float.
    EXPECT_NEAR(P, 0.99845f, 1e-4f);
    // The expected values use the P read back rather than 1, so the glide's shortfall is not
    // counted as an error: 600 + 1260 * 0.99845 is about 1858 Hz, under the 1860 Hz corner.
    EXPECT_NEAR(toe->centreHz(), 600.0f + 1260.0f * P, 0.01f);
    EXPECT_LT(toe->centreHz(), 1860.0f);
    EXPECT_NEAR(toe->quality(), (8.5f - 5.0f * Taper::law(4, P)) * q, 1e-4f);
    EXPECT_NEAR(toe->quality(), 3.5f * q, 2e-3f);
}

TEST(FxWahHD, OscillatorSweepsTwicePerPeriodAndItsCounterWrapsAtThePeriod)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 44100.0f;
    auto fx = testsig::makeActive<FxWahHD>(rate);
    fx->setParameter(FxWahHD::kMode, 0.5f);
    // Solves for the knob value that gives 1 Hz: 1.8 * law + 0.2 = 1 needs a law value of 0.444.
    fx->setParameter(FxWahHD::kLfoRate, testsig::knobFor(1.0f, [](float v) { return 1.8f * Taper::law(0, v) + 0.2f; }));
    EXPECT_EQ(fx->getParameterText(FxWahHD::kLfoRate), L"1.00 Hz");
    fx->reset();
    int highest = 0, peaks = 0;
    float before = fx->control(), last = before;
    for (int block = 0; block < 2 * 441; ++block) {
        testsig::runMono(*fx, std::vector<float>(100, 0.0f), 100);
        highest = std::max(highest, fx->lfoCounter());
        const float now = fx->control();
        // The middle of three readings is a peak if it rose and the next one is not higher. The
        // strict and the loose comparison together count a flat top once, and the 0.5 floor keeps
        // out ripples low in the sweep.
        if (last > before && last >= now && last > 0.5f)
            ++peaks;
        before = last;
        last = now;
    }
    EXPECT_EQ(highest, 44000) << "the counter restarts after 44099 (read every 100 samples)";
    EXPECT_EQ(peaks, 4) << "two sweeps per second for two seconds";
}

TEST(FxWahHD, EnvelopeOnSilenceSettlesTheSweepAtTheLowerCorner)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto fx = testsig::makeActive<FxWahHD>(rate);
    EXPECT_EQ(fx->ringLength(), 48);
    testsig::runMono(*fx, testsig::guitar(48000, rate));
    EXPECT_GT(fx->control(), 0.01f) << "the playing opens the sweep";
    testsig::runMono(*fx, std::vector<float>(96000, 0.0f));
    EXPECT_LT(fx->control(), 1e-6f);
    EXPECT_NEAR(fx->centreHz(), 600.0f, 0.01f);
}

TEST(FxWahHD, TextsFollowTheTablesAndIndicesPastTheLastReadEmpty)
{
    FxWahHD fx;
    // Choices lie 0.001 apart, so for index 0 the value 0.002 picks the third entry and 0.003 is
    // past the end. For index 11 the wet share reaches 100 % at 0.5 while the dry share is still
    // full; at 1.0 the dry share is gone.
    const struct {
        int index;
        float value;
        const wchar_t* text;
    } withValue[] = {
        {0, 0.0f, L"LPF"},      {0, 0.001f, L"BPF"},       {0, 0.002f, L"PKF"},
        {0, 0.003f, L"error"},  {0, -0.001f, L"error"},    {1, 0.0f, L"1"},
        {1, 0.002f, L"3"},      {1, 0.005f, L"6"},         {6, 0.4f, L"Boost OFF"},
        {7, 0.2f, L"MANUAL"},   {7, 0.5f, L"LFO"},         {7, 0.9f, L"ENVELOPE"},
        {11, 0.0f, L"Dry 100%  Wet 0%"}, {11, 0.25f, L"Dry 100%  Wet 50%"}, {11, 0.5f, L"Dry 100%  Wet 100%"},
        {11, 1.0f, L"Dry 0%  Wet 100%"}, {5, 0.3f, L"3.0"}, {3, 0.5f, L"5.0"},
    };
    for (const auto& c : withValue)
        EXPECT_EQ(fx.getParameterText(c.index, c.value), c.text) << c.index << " at " << c.value;
    const wchar_t* defaults[] = {L"LPF",       L"4",        L"50",  L"0.0 dB",  L"0.0 dB", L"3.0",
                                 L"Boost ON",  L"ENVELOPE", L"0.0", L"0.73 Hz", L"6.0",    L"Dry 0%  Wet 100%"};
    for (int i = 0; i < FxWahHD::kNumParams; ++i)
        EXPECT_EQ(fx.getParameterText(i), defaults[i]) << i;
    EXPECT_EQ(fx.getParameterText(12), L"empty");
    EXPECT_EQ(fx.getParameterText(-1), L"empty");
    EXPECT_EQ(fx.getParameter(12), -1.0f);
    EXPECT_EQ(fx.getParameter(-1), -1.0f);
    EXPECT_EQ(fx.getParameterTypeAndValueList(1).second.size(), 6u);
}

TEST(FxWahHD, TypeIndexPastTheTableRunsTheNearestType)
{
    platform::ScopedFlushToZero ftz;
    const auto in = testsig::guitar(9600, 48000.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values above the table run its last type, 0.002, and values below it the first. NaN compares
    // false with every bound, so it has a row of its own and must land on the first type too.
    const struct {
        float value, nearest;
    } cases[] = {{0.005f, 0.002f}, {1.0e9f, 0.002f}, {-0.5f, 0.0f}, {nan, 0.0f}};
    for (const auto& c : cases) {
        auto odd = testsig::makeActive<FxWahHD>(48000.0f);
        auto listed = testsig::makeActive<FxWahHD>(48000.0f);
        odd->setParameter(FxWahHD::kType, c.value);
        listed->setParameter(FxWahHD::kType, c.nearest);
        EXPECT_EQ(odd->getParameterText(FxWahHD::kType), L"error") << c.value;
        EXPECT_EQ(testsig::runMono(*odd, in), testsig::runMono(*listed, in)) << c.value;
    }
}

TEST(FxWahHD, ResetFadesTheMixInAgainFromSilence)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto fx = manualWah(0.5f, rate);
    fx->setParameter(FxWahHD::kDryWet, 0.5f);
    const auto tone = testsig::sine(440.0f, 0.1f, 12000, rate);
    testsig::runMono(*fx, tone);
    fx->reset();
    const auto out = testsig::runMono(*fx, tone);
    // Dry and wet restart at 0 and rise by 0.001 of the way per sample.
    double early = 0.0;
    // After 16 samples the gains are 1 - 0.999^16, about 1.6 % of the way up, so the dry part of a
    // 0.1 tone stays below 0.0016; the limit leaves room for the wet part.
    for (int i = 0; i < 16; ++i)
        early = std::max(early, static_cast<double>(std::fabs(out[static_cast<size_t>(i)])));
    EXPECT_LT(early, 0.004);
    EXPECT_LT(testsig::rms(std::vector<float>(out.begin() + 200, out.begin() + 400)), 0.5 * testsig::rms(out, 8000));
    EXPECT_GT(testsig::rms(out, 8000), 0.02);
}

TEST(FxWahHD, RealtimeItemIsTheSmoothedControl)
{
    platform::ScopedFlushToZero ftz;
    auto fx = manualWah(0.7f);
    testsig::runMono(*fx, std::vector<float>(3000, 0.0f));
    float value = -1.0f;
    EXPECT_EQ(fx->realtimeDataSize(0), 4);
    EXPECT_EQ(fx->realtimeDataSize(1), 0);
    ASSERT_TRUE(fx->getRealtimeData(0, &value, 4));
    EXPECT_EQ(value, fx->control());
    EXPECT_GT(value, 0.5f);
    float untouched = -1.0f;
    // A buffer too small, an unknown item and a null pointer are refused, and the -1 left in place
    // shows that a refusal writes nothing.
    EXPECT_FALSE(fx->getRealtimeData(0, &untouched, 3));
    EXPECT_FALSE(fx->getRealtimeData(1, &untouched, 4));
    EXPECT_FALSE(fx->getRealtimeData(0, nullptr, 4));
    EXPECT_EQ(untouched, -1.0f);
}

} // namespace

/*
 * Exercises a levelling amplifier with compress and limit modes, a release in two stages, an
 * inverting output stage and a three-way meter. The first test reads the laws and texts without
 * audio. The others drive bursts, tones or silence and then inspect the envelope, gain or meters.
 * State carries over between runs on one instance, so the order of the runs matters: the release
 * test needs its burst before its silences. Reading the gain reduction also changes state, since
 * each read moves it toward the current gain.
 */
#include "Compressor/FxLA2A.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// Keeps only what fits in a char, enough for these ASCII labels.
std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

TEST(LA2A, LawsAndTexts)
{
    fxLA2AComp fx;
    EXPECT_FALSE(fx.limit());
    EXPECT_FLOAT_EQ(fx.thresholdDb(), -20.0f);
    EXPECT_FLOAT_EQ(fx.ratio(), 2.0f);
    EXPECT_FLOAT_EQ(fx.gain(), 1.0f);
    EXPECT_EQ(fx.meterPosition(), 0);
    fx.setParameter(fxLA2AComp::kMode, 1.0f);
    EXPECT_TRUE(fx.limit());
    EXPECT_FLOAT_EQ(fx.ratio(), 95.0f);
    fx.setParameter(fxLA2AComp::kPeakReduction, 0.0f);
    EXPECT_FLOAT_EQ(fx.thresholdDb(), 0.0f);
    // In limit mode the ratio also depends on the peak reduction: 95 at the starting setting, 90
    // at zero. A change of either parameter therefore has to update it.
    EXPECT_FLOAT_EQ(fx.ratio(), 90.0f);
    fx.setParameter(fxLA2AComp::kGain, 1.0f);
    EXPECT_FLOAT_EQ(fx.gain(), 10.0f);
    const struct {
        int index;
        float value;
        const char* text;
    } texts[] = {
        {fxLA2AComp::kMode, 0.0f, "COMPRESS"}, {fxLA2AComp::kMode, 0.5f, "LIMIT"},
        {fxLA2AComp::kGain, 0.25f, "25"},      {fxLA2AComp::kPeakReduction, 1.0f, "100"},
        {fxLA2AComp::kMeter, 0.0f, "Output +10"}, {fxLA2AComp::kMeter, 0.5f, "GR"},
        {fxLA2AComp::kMeter, 1.0f, "Output +4"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(narrow(fx.getParameterText(t.index, t.value)), t.text) << t.index << " at " << t.value;
    EXPECT_EQ(fx.getParameterTypeAndValueList(fxLA2AComp::kMeter), (FxCommon::TypeAndValueList{2, {0.0f, 0.5f, 1.0f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(fxLA2AComp::kMode).first, 1);
    for (float bad : {-1.0f, -1.0e9f, NAN, -INFINITY}) {
        fxLA2AComp one;
        one.setParameter(fxLA2AComp::kPeakReduction, bad);
        // A ratio under 1 would raise levels above the threshold instead of lowering them. NaN
        // fails the comparison too.
        EXPECT_GE(one.ratio(), 1.0f) << bad;
    }
}

// After a burst the envelope falls with the 60 ms constant to half its last
// attack value, then with the 2.5 s one.
TEST(LA2A, ReleaseSwitchesAtTheHalfPeakMark)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxLA2AComp>(kRate);
    testsig::runMono(*fx, std::vector<float>(9600, 1.0f));
    // With a steady input of 1 the envelope e stops where the rise (1 - e)/480 equals the fall
    // e/2880, at 6/7 and not at 1. The divisors are 10 ms and 60 ms in samples.
    const float peak = fx->envelope();
    // The attack settles against the fast release: 1/480 against 1/2880.
    EXPECT_NEAR(peak, 6.0f / 7.0f, 0.001f);
    testsig::runMono(*fx, std::vector<float>(4800, 0.0f));
    // The time in seconds the 60 ms stage takes to fall to half: 0.0416 s.
    const float fastSteps = std::log(2.0f) * 0.06f;
    // Of the 0.1 s of silence, 0.0584 s remain for the slow stage, so the expected share is 0.5 *
    // exp(-0.0584/2.5) = 0.488.
    EXPECT_NEAR(fx->envelope() / peak, 0.5f * std::exp(-(0.1f - fastSteps) / 2.5f), 0.003f);
    testsig::runMono(*fx, std::vector<float>(48000, 0.0f));
    // The silence now totals 1.1 s, which leaves about 0.327 of the peak. The fast constant alone
    // would have left practically nothing.
    EXPECT_NEAR(fx->envelope() / peak, 0.5f * std::exp(-(1.1f - fastSteps) / 2.5f), 0.003f);
}

TEST(LA2A, SmallSignalsComeOutInvertedAtTheTubeSlope)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxLA2AComp>(kRate);
    fx->setParameter(fxLA2AComp::kPeakReduction, 0.0f);
    // The tiny amplitude keeps the output stage near its slope at zero, where it acts as a plain
    // gain.
    const auto in = testsig::sine(1000.0f, 0.001f, 19200, kRate);
    const auto out = testsig::runMono(*fx, in);
    EXPECT_EQ(fx->currentGain(), 1.0f);
    EXPECT_NEAR(testsig::rms(out, 9600) / testsig::rms(in, 9600), 0.8729248, 0.002);
    // RMS ignores the sign, so the inversion needs its own check: a negative sum of products means
    // the output opposes the input.
    double correlation = 0.0;
    for (size_t i = 9600; i < in.size(); ++i)
        correlation += static_cast<double>(in[i]) * out[i];
    EXPECT_LT(correlation, 0.0);
}

TEST(LA2A, MetersReadAgainstTheirReferencesAndStayFinite)
{
    platform::ScopedFlushToZero ftz;
    fxLA2AComp fresh;
    float v = 0.0f;
    // Before any audio the gain is 0: the reading is -100 dB, and stays a
    // number however often it is read.
    for (int i = 0; i < 3; ++i) {
        // Repeated reads matter because the reading glides. Gliding toward the minus infinity of a
        // zero gain would give NaN on a later read, from infinity minus infinity.
        ASSERT_TRUE(fresh.getRealtimeData(1, &v, 4));
        EXPECT_EQ(v, -100.0f);
    }
    EXPECT_TRUE(std::isfinite(fresh.getCurrentReducedGain()));
    EXPECT_FALSE(fresh.getRealtimeData(1, &v, 3));
    EXPECT_FALSE(fresh.getRealtimeData(3, &v, 4));
    EXPECT_EQ(fresh.realtimeDataSize(2), 4);

    auto fx = testsig::makeActive<fxLA2AComp>(kRate);
    testsig::runMono(*fx, std::vector<float>(3 * 48000, 0.0f));
    EXPECT_NEAR(fx->outputMeterDb(), -100.0f, 0.01f);
    for (int id : {0, 2}) {
        // The internal meter rests at -100 dB, but the reported readings stop at -20 dB.
        ASSERT_TRUE(fx->getRealtimeData(id, &v, 4));
        EXPECT_EQ(v, -20.0f);
    }
    // A loud tone: the two output readings are one meter offset by 10 and
    // 4 dB.
    fx->setParameter(fxLA2AComp::kGain, 0.5f);
    testsig::runMono(*fx, testsig::sine(1000.0f, 0.5f, 48000, kRate));
    const float meter = fx->outputMeterDb();
    // Above -10 dB, the reading offset by 10 stays over the -20 dB floor; otherwise the clamp
    // would break the exact differences below.
    ASSERT_GT(meter, -10.0f);
    ASSERT_LT(meter, 0.0f);
    float plus10 = 0.0f, plus4 = 0.0f;
    ASSERT_TRUE(fx->getRealtimeData(0, &plus10, 4));
    ASSERT_TRUE(fx->getRealtimeData(2, &plus4, 4));
    EXPECT_EQ(plus10, meter - 10.0f);
    EXPECT_EQ(plus4, meter - 4.0f);
    const float target = 20.0f * std::log10(fx->currentGain());
    ASSERT_LT(target, -1.0f);
    // This read itself moves the value, and the next covers 60% of the remaining distance: from -5
    // toward -10 dB it would land on -8.
    const float before = fx->getCurrentReducedGain();
    EXPECT_NEAR(fx->getCurrentReducedGain(), before + 0.6f * (target - before), 1e-4f);
}

} // namespace

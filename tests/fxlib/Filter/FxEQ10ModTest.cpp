/*
 * Checks FxEQ10Mod from its band weights and value texts up to the measured response. Bands add a
 * weighted band-pass to the signal, so a weight of 0 leaves it untouched, and the low and high
 * cuts are off at the ends of their knobs. Getters cover the laws, while sines and guitar signals
 * cover transparency, boost and stability at low sample rates.
 */
#include "Filter/FxEQ10Mod.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using EQ = FxEQ10Mod;

TEST(FxEQ10Mod, TransparentFromTheFirstSample)
{
    platform::ScopedFlushToZero ftz;
    for (float rate : {44100.0f, 48000.0f}) {
        auto eq = std::make_unique<EQ>();
        eq->prepare(rate, eq->maxBlockSize());
        eq->powerOn(true);
        // Past the switch's fades: the first samples the effect itself runs.
        testsig::runMono(*eq, std::vector<float>(static_cast<size_t>(rate * 0.003f), 0.0f), 1);
        // The level has to be exactly 1 already; a glide still under way would show up in the
        // comparison below.
        EXPECT_EQ(eq->smoothedLevel(), 1.0f);
        const auto in = testsig::guitar(8192, rate);
        const auto out = testsig::runMono(*eq, in);
        const int fade = static_cast<int>(rate * 0.003f);
        for (size_t i = static_cast<size_t>(fade); i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i], 1e-5f) << "sample " << i << " at " << rate;
    }
}

TEST(FxEQ10Mod, BandsAddTheirWeightedBandPass)
{
    EQ eq;
    eq.setParameter(3, 1.0f);
    // The weight is the linear gain minus 1: +15 dB gives 5.62 - 1 = 4.62 and -15 dB gives 0.178 -
    // 1 = -0.822. Weight 2 answers to parameter 3.
    EXPECT_NEAR(eq.weight(2), 4.62f, 0.005f);
    eq.setParameter(3, 0.0f);
    EXPECT_NEAR(eq.weight(2), -0.822f, 0.0005f);
    EXPECT_EQ(eq.weight(0), 0.0f);

    // Alone, a band at full boost lifts its centre by 15 dB and at full cut
    // lowers it by 15 dB.
    platform::ScopedFlushToZero ftz;
    for (const auto& [v, lift] : {std::pair{1.0f, 15.0}, std::pair{0.0f, -15.0}}) {
        auto active = testsig::makeActive<EQ>(48000.0f);
        active->setParameter(5, v); // 1000 Hz
        const auto in = testsig::sine(1000.0f, 0.1f, 32768, 48000.0f);
        const auto out = testsig::runMono(*active, in);
        // Both levels skip the first 16384 samples, so the filter's build-up does not count.
        EXPECT_NEAR(testsig::rmsDb(out, 16384) - testsig::rmsDb(in, 16384), lift, 0.1) << v;
    }
}

TEST(FxEQ10Mod, ValueTexts)
{
    EQ eq;
    const struct {
        int index;
        float v;
        const wchar_t* text;
    } rows[] = {
        {0, 1.0f, L"+15.0dB"},     {4, 0.5f, L"+0.00dB"},   {9, 0.0f, L"-15.0dB"},   {10, 1.0f, L"+12.0dB"},
        {10, 0.0f, L"-12.0dB"},    {10, 0.5f, L"+0.00dB"},  {11, 0.0f, L"Off"},      {11, 1.0f, L"500Hz"},
        {11, 0.175f, L"50.0Hz"},   {11, 0.5f, L"100Hz"},    {12, 1.0f, L"Off"},      {12, 0.0f, L"5000.0Hz"},
        {12, 0.5f, L"10000Hz"},    {12, 0.8f, L"20000Hz"},  
    };
    // Each text is asked for by value before that value is stored, then again from the stored one,
    // so the two forms have to agree.
    for (const auto& r : rows) {
        EXPECT_EQ(eq.getParameterText(r.index, r.v), r.text) << r.index << " " << r.v;
        eq.setParameter(r.index, r.v);
        EXPECT_EQ(eq.getParameterText(r.index), r.text) << r.index << " " << r.v;
    }
    // Index 13 is past the last parameter: the value form falls back to ten times the value, and
    // the stored form reads zero.
    EXPECT_EQ(eq.getParameterText(13, 0.5f), L"5.0");
    EXPECT_EQ(eq.getParameterText(13), L"0.0");
    EXPECT_NEAR(EQ::lowCutHz(0.0001f), 10.0f, 0.05f);
    EXPECT_NEAR(EQ::highCutHz(0.9f, 48000.0f), 22000.0f, 0.5f);
    eq.setParameter(-1, 0.3f);
    EXPECT_EQ(eq.getParameter(-1), 0.0f);
    EXPECT_EQ(eq.getParameter(13), 0.0f);
}

TEST(FxEQ10Mod, CutsSwitchInAndOut)
{
    EQ eq;
    EXPECT_FALSE(eq.lowCutOn());
    EXPECT_FALSE(eq.highCutOn());
    // The smallest move away from either end shown here already switches a cut in; NaN counts as
    // off.
    eq.setParameter(EQ::kLowCut, 0.001f);
    eq.setParameter(EQ::kHighCut, 0.999f);
    EXPECT_TRUE(eq.lowCutOn());
    EXPECT_TRUE(eq.highCutOn());
    eq.setParameter(EQ::kLowCut, std::nanf(""));
    eq.setParameter(EQ::kHighCut, std::nanf(""));
    EXPECT_FALSE(eq.lowCutOn());
    EXPECT_FALSE(eq.highCutOn());

    // At low rates the high cut's top range lies past Nyquist; the design
    // keeps it below and the output stays a number.
    platform::ScopedFlushToZero ftz;
    for (float rate : {22050.0f, 32000.0f}) {
        auto active = testsig::makeActive<EQ>(rate);
        // 0.95 lies above the 22000 Hz reached at 0.9, while Nyquist is 11025 and 16000 Hz at
        // these rates. A filter designed past Nyquist can become unstable, which the finite and
        // level checks would show.
        active->setParameter(EQ::kHighCut, 0.95f);
        const auto in = testsig::guitar(16384, rate);
        const auto out = testsig::runMono(*active, in);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << rate;
        EXPECT_NEAR(testsig::rmsDb(out, 8192), testsig::rmsDb(in, 8192), 1.0) << rate;
    }
}

} // namespace

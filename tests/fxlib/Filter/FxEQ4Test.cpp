/*
 * Checks that a new FxEQ4 leaves the signal alone, that its decibel texts are formatted correctly
 * and that its bands stay on their frequencies when the sample rate changes. Knob values map
 * linearly onto -15 to +15 dB, with 0.5 flat.
 */
#include "Filter/FxEQ4.h"

#include "Common/StringFormat.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FxEQ4, NewInstanceIsTransparent)
{
    platform::ScopedFlushToZero ftz;
    for (float rate : {44100.0f, 48000.0f}) {
        auto eq = testsig::makeActive<FxEQ4>(rate);
        const auto in = testsig::guitar(8192, rate);
        const auto out = testsig::runMono(*eq, in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i], 1e-4f) << "sample " << i << " at " << rate;
    }
}

TEST(FxEQ4, SignedDecibelTexts)
{
    FxEQ4 eq;
    // The gain is 30 * v - 15, so 0.6 gives +3 dB. Below 10 dB the text has two decimals, from 10
    // dB on it has one.
    const std::vector<std::pair<float, std::wstring>> rows = {
        {1.0f, L"+15.0dB"}, {0.5f, L"+0.00dB"}, {0.0f, L"-15.0dB"}, {0.6f, L"+3.00dB"}, {0.4f, L"-3.00dB"}};
    for (const auto& [v, text] : rows) {
        eq.setParameter(1, v);
        EXPECT_EQ(eq.getParameterText(1), text) << v;
    }
    EXPECT_EQ(signedDecibelText(10.0f), L"+10.0dB");
    EXPECT_EQ(signedDecibelText(-10.0f), L"-10.0dB");
    EXPECT_EQ(signedDecibelText(-9.5f), L"-9.50dB");
    // The value form has no sign and one decimal, whatever is stored.
    EXPECT_EQ(eq.getParameterText(2, 0.7f), L"6.0dB");
    EXPECT_EQ(eq.getParameterText(5), L"0.0");
    // Index 4 is one past the last band, so the write is dropped and the read gives 0.
    eq.setParameter(4, 0.9f);
    EXPECT_EQ(eq.getParameter(4), 0.0f);
}

// At full boost a peak lifts its frequency by 15 dB and a shelf its corner
// by half that, at any rate.
TEST(FxEQ4, BandsSitAtTheirFrequenciesAfterARateChange)
{
    platform::ScopedFlushToZero ftz;
    const float frequencies[] = {150.0f, 400.0f, 1500.0f, 3000.0f};
    const double lift[] = {7.5, 15.0, 15.0, 7.5};
    for (float rate : {48000.0f, 96000.0f}) {
        for (int band = 0; band < FxEQ4::kNumParams; ++band) {
            auto eq = testsig::makeActive<FxEQ4>(44100.0f);
            eq->setParameter(band, 1.0f);
            // The band is set at 44.1 kHz and the rate changed afterwards, so prepare must
            // redesign the filters. With stale coefficients the 1500 Hz peak would sit at 1500 *
            // 96000 / 44100 = 3265 Hz at 96 kHz.
            eq->prepare(rate, eq->maxBlockSize());
            testsig::runMono(*eq, std::vector<float>(8192, 0.0f));
            const auto in = testsig::sine(frequencies[band], 0.1f, 32768, rate);
            const auto out = testsig::runMono(*eq, in);
            EXPECT_NEAR(testsig::rmsDb(out, 16384) - testsig::rmsDb(in, 16384), lift[band], 0.1)
                << "band " << band << " at " << rate;
        }
    }
}

} // namespace

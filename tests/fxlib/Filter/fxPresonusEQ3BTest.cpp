/*
 * Checks a three-band EQ whose width control also scales the gain that reaches each peak filter,
 * along with its value texts and its switchable high-pass. Gains and texts are read from objects
 * that never run audio; the high-pass is judged by the level of a low tone before and after.
 */
#include "Filter/fxPresonusEQ3B.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using EQ = fxPresonusEQ3B;

TEST(fxPresonusEQ3B, BandwidthScalesTheAppliedGain)
{
    // Band, gain value, width value, applied dB.
    const struct {
        EQ::Band band;
        float gain, width, db;
    } rows[] = {
        {EQ::kLow, 1.0f, 0.5f, 8.50f},   {EQ::kMid, 1.0f, 0.5f, 7.00f},   {EQ::kHigh, 1.0f, 0.5f, 7.00f},
        {EQ::kLow, 0.0f, 0.5f, -8.00f},  {EQ::kMid, 0.0f, 0.5f, -8.00f},  {EQ::kHigh, 0.0f, 0.5f, -8.00f},
        {EQ::kLow, 1.0f, 0.0f, 12.0f},   {EQ::kMid, 1.0f, 0.0f, 10.0f},   {EQ::kLow, 0.0f, 0.0f, -12.0f},
        {EQ::kLow, 1.0f, 1.0f, 16.0f},   {EQ::kHigh, 1.0f, 1.0f, 14.0f},  {EQ::kMid, 0.0f, 1.0f, -12.0f},
    };
    for (const auto& r : rows) {
        EQ eq;
        // Each band has three parameters in a row, gain, width and frequency, after the high-pass
        // switch at 0: the mid band starts at 1 + 3 * 1 = 4.
        const int first = 1 + 3 * r.band;
        eq.setParameter(first, r.gain);
        eq.setParameter(first + 1, r.width);
        EXPECT_NEAR(eq.appliedGainDb(r.band), r.db, 0.01f) << r.band << " " << r.gain << " " << r.width;
        FiltBiquad expected;
        // Built from the pedal's own gain and quality, so this checks that the filter follows
        // them; the numbers themselves are pinned by the line before. Width does not act evenly:
        // the low boost goes from 12 dB to 8.5 and up to 16.
        expected.setPK(eq.appliedGainDb(r.band), eq.bandHz(r.band), EQ::quality(r.band, r.width), eq.rate());
        EXPECT_EQ(eq.filter(static_cast<int>(EQ::kLowPeak) + static_cast<int>(r.band)).b0, expected.b0);
    }
    // The factor is continuous where the width crosses 0.5, on every branch.
    for (int b = 0; b < EQ::kNumBands; ++b)
        for (float gain : {0.2f, 0.8f}) {
            // nextafter gives the first float above 0.5, so the two calls fall on either side of
            // the switch. Gains of 0.2 and 0.8 take the cut and the boost branch.
            const auto band = static_cast<EQ::Band>(b);
            EXPECT_NEAR(EQ::gainFactor(band, gain, 0.5f), EQ::gainFactor(band, gain, std::nextafter(0.5f, 1.0f)), 0.001f)
                << b << " " << gain;
        }
}

TEST(fxPresonusEQ3B, ValueTexts)
{
    EQ eq;
    const std::pair<int, const wchar_t*> defaults[] = {{0, L"High Pass: Off"}, {1, L"+0.00dB"}, {2, L"5.0"},
                                                       {3, L"100Hz"},          {6, L"1.0kHz"},  {9, L"10.0kHz"}};
    for (const auto& [index, text] : defaults)
        EXPECT_EQ(eq.getParameterText(index), text) << index;
    // The frequency knobs are not linear over their travel: the low one reads 20 Hz at 0, 100 Hz
    // at its default and 300 Hz at 1.
    const struct {
        int index;
        float v;
        const wchar_t* text;
    } stored[] = {{6, 0.49f, L"984Hz"}, {6, 1.0f, L"3.0kHz"}, {9, 1.0f, L"20.0kHz"}, {9, 0.0f, L"2.0kHz"},
                  {3, 1.0f, L"300Hz"},  {3, 0.0f, L"20Hz"},   {7, 1.0f, L"+12.0dB"}, {4, 0.0f, L"-12.0dB"},
                  {0, 0.5f, L"High Pass: Off"}, {0, 0.51f, L"High Pass: On"}, {10, 0.5f, L"0.0"}};
    for (const auto& r : stored) {
        eq.setParameter(r.index, r.v);
        EXPECT_EQ(eq.getParameterText(r.index), r.text) << r.index << " " << r.v;
    }
    EXPECT_EQ(eq.getParameterText(3, 0.5f), L"5.0");
    EXPECT_EQ(eq.getParameterText(1, 1.0f), L"12.0dB");
    EXPECT_EQ(eq.getParameterText(0, 1.0f), L"10.0");
}

TEST(fxPresonusEQ3B, HighPassRunsOnlyAboveHalf)
{
    platform::ScopedFlushToZero ftz;
    // A 30 Hz tone: the 80 Hz high-pass takes most of it away.
    const auto in = testsig::sine(30.0f, 0.2f, 32768, 48000.0f);
    for (const auto& [v, lowered] : {std::pair{0.0f, false}, std::pair{0.5f, false}, std::pair{0.6f, true}}) {
        auto eq = testsig::makeActive<EQ>(48000.0f);
        eq->setParameter(EQ::kHighPass, v);
        const auto out = testsig::runMono(*eq, in);
        // The second half is measured, after the filter has settled. At 0.5 the switch is still
        // off, and the flat bands must then keep the level within 0.001 dB.
        const double change = testsig::rmsDb(out, 16384) - testsig::rmsDb(in, 16384);
        if (lowered)
            EXPECT_LT(change, -10.0) << v;
        else
            EXPECT_NEAR(change, 0.0, 1e-3) << v;
    }
}

} // namespace

/*
 * Tests a one-knob gate built on three bands, reading its inner state through gate() and band() as
 * well as its sound. The knob law and the displayed text are checked apart because they use
 * different scales. The last test depends on order: a loud signal opens the bands, then the
 * threshold is raised and a quiet tone must let them close.
 */
#include "NoiseGate/fxISPDecimatorG.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Gate = fxISPDecimatorG;

TEST(fxISPDecimatorG, ThresholdFollowsTheKnobLaw)
{
    const std::pair<float, float> rows[] = {
        {0.0f, -100.0f}, {0.25f, -95.3f}, {0.5f, -88.2f}, {0.75f, -77.0f}, {1.0f, -60.05f}, {0.01f, -99.85f}};
    for (const auto& [v, db] : rows)
        EXPECT_NEAR(Gate::thresholdDb(v), db, 0.05f) << v;
    Gate gate;
    // A fresh gate sits at -100 + 0.15 = -99.85 dB, the level of the row for knob 0.01.
    EXPECT_NEAR(gate.gate().threshold(), 0.00001f * std::pow(10.0f, 0.15f / 20.0f), 1e-8f);
    EXPECT_TRUE(std::isfinite(Gate::thresholdDb(std::nanf(""))));
}

// The text shows 80 v - 70 dB, not the threshold the knob sets.
TEST(fxISPDecimatorG, TextFollowsTheKnobAlone)
{
    Gate gate;
    EXPECT_EQ(gate.getParameterText(0), L"-69dB");
    const std::pair<float, const wchar_t*> rows[] = {{0.0f, L"-70dB"}, {0.5f, L"-30dB"}, {1.0f, L"10dB"}};
    for (const auto& [v, text] : rows) {
        gate.setParameter(0, v);
        EXPECT_EQ(gate.getParameterText(0), text);
    }
    // Index 1 names no parameter: the write is dropped, the read gives 0, and the knob keeps the
    // 1.0 of the last row.
    gate.setParameter(1, 0.3f);
    EXPECT_EQ(gate.getParameter(1), 0.0f);
    EXPECT_EQ(gate.getParameter(0), 1.0f);
}

TEST(fxISPDecimatorG, BandsGlideAtTheirOwnCornerBothWays)
{
    for (float rate : {44100.0f, 96000.0f}) {
        auto gate = testsig::makeActiveChannel<Gate>(rate, 0);
        for (int b = 0; b < ThreeBandGate::kNumBands; ++b) {
            const auto& band = gate->gate().band(static_cast<ThreeBandGate::Band>(b));
            const float c = 1.0f - std::exp(-2.0f * 3.14159265f * Gate::kCornerHz[b] / rate);
            EXPECT_FLOAT_EQ(band.attack, c);
            EXPECT_FLOAT_EQ(band.release, c);
            EXPECT_EQ(band.floor, 0.0f);
        }
    }
}

TEST(fxISPDecimatorG, AClosedBandFallsAllTheWayToSilence)
{
    platform::ScopedFlushToZero ftz;
    auto gate = testsig::makeActiveChannel<Gate>(48000.0f);
    testsig::runChannel(*gate, testsig::guitar(24000, 48000.0f));
    EXPECT_GT(gate->gate().band(ThreeBandGate::kLow).gain, 0.5f);
    gate->setParameter(0, 1.0f); // -60 dB
    // An amplitude of 0.0003 is about -70.5 dB, some 10 dB under the threshold, and two seconds
    // give the slowest band time to fade.
    const auto out = testsig::runChannel(*gate, testsig::sine(440.0f, 0.0003f, 96000, 48000.0f));
    for (int b = 0; b < ThreeBandGate::kNumBands; ++b)
        EXPECT_LT(gate->gate().band(static_cast<ThreeBandGate::Band>(b)).gain, 1e-6f) << b;
    EXPECT_LT(std::fabs(out.back()), 1e-9f);
}

} // namespace

/*
 * Tests a three-band gate whose threshold, attack, release and mode are set from knob values. The
 * knob laws come first, then the sound: a band's gain glides towards 1 while its level reaches the
 * threshold and towards a floor while it does not. One test drives ThreeBandGate directly, with a
 * single sample, to pin the comparison itself.
 */
#include "NoiseGate/fxNoisegateBasic.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Band = ThreeBandGate::Band;
using Gate = fxNoisegateBasic;

float stepOf(float hz, float rate)
{
    // The share of the remaining distance a gain covers in one sample: 119 Hz at 48000 gives 1 -
    // exp(-0.01558) = 0.01546. Truncating turns 44100.7 into 44100, as the gate is expected to do.
    return 1.0f - std::exp(-2.0f * 3.14159265f * hz / std::trunc(rate));
}

TEST(fxNoisegateBasic, ThresholdAndCornerLaws)
{
    EXPECT_NEAR(Gate::thresholdOf(0.2f), 0.000246f, 5e-7f);
    EXPECT_NEAR(Gate::thresholdOf(0.0f), 0.000025f, 1e-9f);
    EXPECT_NEAR(Gate::thresholdOf(1.0f), 0.0024971f, 1e-7f);
    EXPECT_NEAR(20.0f * std::log10(Gate::thresholdOf(0.2f)), -72.2f, 0.05f);

    // Value, then the high, mid and low corners of the attack and release.
    struct Row {
        float v;
        float attack[3], release[3];
    };
    // The corners move linearly with the knob, attack downwards and release upwards: at 0.2 the
    // high band has 145 - 0.2 * 130 = 119 Hz for attack and 15 + 0.2 * 130 = 41 Hz for release.
    const Row rows[] = {{0.2f, {119.0f, 63.0f, 18.0f}, {41.0f, 21.0f, 6.0f}},
                        {0.0f, {145.0f, 77.0f, 22.0f}, {15.0f, 7.0f, 2.0f}},
                        {1.0f, {15.0f, 7.0f, 2.0f}, {145.0f, 77.0f, 22.0f}}};
    for (const Row& r : rows)
        for (int b = 0; b < ThreeBandGate::kNumBands; ++b) {
            const auto band = static_cast<Band>(b);
            EXPECT_NEAR(Gate::attackCornerHz(band, r.v), r.attack[b], 1e-3f) << r.v << " band " << b;
            EXPECT_NEAR(Gate::releaseCornerHz(band, r.v), r.release[b], 1e-3f) << r.v << " band " << b;
        }
    // The fastest attack of the high band is a 1.1 ms time constant, its slowest 10.6 ms.
    EXPECT_NEAR(1000.0 / (2.0 * M_PI * Gate::attackCornerHz(ThreeBandGate::kHigh, 0.0f)), 1.1, 0.05);
    EXPECT_NEAR(1000.0 / (2.0 * M_PI * Gate::attackCornerHz(ThreeBandGate::kHigh, 1.0f)), 10.6, 0.05);

    // The coefficients use the rate in whole hertz.
    for (float rate : {44100.0f, 48000.0f, 44100.7f}) {
        auto gate = testsig::makeActiveChannel<Gate>(rate, 0);
        EXPECT_FLOAT_EQ(gate->gate().band(ThreeBandGate::kHigh).attack, stepOf(119.0f, rate));
        EXPECT_FLOAT_EQ(gate->gate().band(ThreeBandGate::kLow).release, stepOf(6.0f, rate));
    }
}

TEST(fxNoisegateBasic, ValuesOutsideTheRangeKeepTheStepsInTheUnitInterval)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A step of 0 would freeze a gain and one above 1 would overshoot its target, so even
    // infinities and NaN have to end up in between.
    for (float v : {-1.0f, 2.0f, -1000.0f, 1000.0f, inf, -inf, std::nanf("")}) {
        Gate gate;
        gate.setParameter(Gate::kAttack, v);
        gate.setParameter(Gate::kRelease, v);
        for (int b = 0; b < ThreeBandGate::kNumBands; ++b) {
            const auto& band = gate.gate().band(static_cast<Band>(b));
            EXPECT_GT(band.attack, 0.0f) << v;
            EXPECT_LE(band.attack, 1.0f) << v;
            EXPECT_GT(band.release, 0.0f) << v;
            EXPECT_LE(band.release, 1.0f) << v;
        }
    }
}

TEST(fxNoisegateBasic, ClosedBandsSettleAtTheirFloor)
{
    platform::ScopedFlushToZero ftz;
    // Mode value, text, floor.
    const struct {
        float mode;
        const wchar_t* text;
        // The switch lies just past the middle: 0.5 still reduces to a tenth (-20 dB), 0.51 mutes.
        float floor;
    } rows[] = {{0.0f, L"REDUC", 0.1f}, {0.5f, L"REDUC", 0.1f}, {0.51f, L"MUTE", 0.0f}, {1.0f, L"MUTE", 0.0f}};
    for (const auto& r : rows) {
        auto gate = testsig::makeActiveChannel<Gate>(48000.0f);
        gate->setParameter(Gate::kMode, r.mode);
        EXPECT_EQ(gate->getParameterText(Gate::kMode), r.text);
        EXPECT_EQ(gate->getParameterText(Gate::kMode, r.mode), r.text);
        // Open first, then a signal well below the threshold.
        testsig::runChannel(*gate, testsig::guitar(24000, 48000.0f));
        // 0.00002 is about -94 dB, against a default threshold near -72 dB.
        const auto in = testsig::sine(440.0f, 0.00002f, 96000, 48000.0f);
        const auto out = testsig::runChannel(*gate, in);
        for (int b = 0; b < ThreeBandGate::kNumBands; ++b)
            EXPECT_NEAR(gate->gate().band(static_cast<Band>(b)).gain, r.floor, 1e-4f) << r.mode << " band " << b;
        const size_t last = out.size() - 1;
        // With equal gains in the three bands the output can match the floor times the input only
        // if the bands add back up to the original signal.
        EXPECT_NEAR(out[last], r.floor * in[last], 1e-8f) << r.mode;
    }
    EXPECT_EQ(Gate().getParameterTypeAndValueList(Gate::kMode), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
}

// A band exactly at the threshold counts as open.
TEST(ThreeBandGate, ABandAtTheThresholdOpens)
{
    const float rate = 48000.0f, x = 0.5f;
    // Rebuilds the gate's upper split by hand: the high band is the input minus this low-pass, so
    // high is the exact level the gate compares for a first sample of 0.5.
    FiltOnePole split;
    split.setLPF(ThreeBandGate::kUpperSplitHz, rate);
    float a = 0.0f, in = x;
    split.process(&in, &a, 1);
    const float high = std::fabs(x - a);
    // The gain starts at 0. With the threshold at the level it takes the attack step towards 1,
    // 0.25 * 1 = 0.25; with the threshold one float higher it takes the release step towards the
    // floor, 0.5 * 0.1 = 0.05.
    for (const auto& [threshold, expected] : {std::pair{high, 0.25f}, std::pair{std::nextafter(high, 1.0f), 0.05f}}) {
        ThreeBandGate gate;
        gate.prepare(rate);
        gate.setAttack(ThreeBandGate::kHigh, 0.25f);
        gate.setRelease(ThreeBandGate::kHigh, 0.5f);
        gate.setFloor(0.1f);
        gate.setThreshold(threshold);
        float y = 0.0f;
        gate.process(&in, &y, 1);
        EXPECT_FLOAT_EQ(gate.band(ThreeBandGate::kHigh).gain, expected) << threshold;
    }
}

// A tone above 1000 Hz that reaches the threshold only in the high band
// opens that band alone.
TEST(fxNoisegateBasic, EachBandOpensOnItsOwn)
{
    platform::ScopedFlushToZero ftz;
    for (float mode : {0.0f, 1.0f}) {
        auto gate = testsig::makeActiveChannel<Gate>(48000.0f);
        gate->setParameter(Gate::kMode, mode);
        const float floor = mode > 0.5f ? 0.0f : 0.1f;
        const float t = gate->gate().threshold();
        // Three times the threshold is enough for the high band, while what leaks into the lower
        // two stays under it.
        testsig::runChannel(*gate, testsig::sine(8000.0f, 3.0f * t, 48000, 48000.0f));
        EXPECT_GT(gate->gate().band(ThreeBandGate::kHigh).gain, 0.8f);
        EXPECT_NEAR(gate->gate().band(ThreeBandGate::kMid).gain, floor, 1e-4f);
        EXPECT_NEAR(gate->gate().band(ThreeBandGate::kLow).gain, floor, 1e-4f);
    }
}

TEST(fxNoisegateBasic, IndicesOutsideTheTableChangeNothing)
{
    Gate gate;
    gate.setParameter(-1, 0.9f);
    gate.setParameter(4, 0.9f);
    EXPECT_EQ(gate.getParameter(-1), 0.0f);
    EXPECT_EQ(gate.getParameter(4), 0.0f);
    EXPECT_EQ(gate.getParameter(Gate::kThreshold), 0.2f);
    EXPECT_EQ(gate.getParameterText(Gate::kAttack), L"2.0");
}

} // namespace

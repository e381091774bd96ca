/*
 * Checks FxMuTronIIIMod from its envelope law to its filter modes. The input level in decibels
 * becomes a sweep amount between 0 and 1, which moves the corner frequency away from its resting
 * point, and the mode knob picks the filter run at that corner. The mode tests compare two
 * instances fed the same input, so their envelopes and sweeps stay in step and what differs is the
 * filter path.
 */
#include "Filter/FxMuTronIIIMod.h"

#include "Common/filters/FiltBiquad.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(FxMuTronIIIMod, SweepAmountFollowsTheUpAndDownLaws)
{
    const struct {
        float levelDb;
        bool up;
        float amount;
    } cases[] = {
        {-20.0f, false, 0.9758f}, {-10.0f, false, 1.0f}, {-36.8f, false, 0.06f}, {-46.9f, false, 0.03f},
        {-57.0f, false, 0.0f},    {-80.0f, false, 0.0f}, {-760.0f, false, 0.0f}, {-20.0f, true, 1.0f},
        {-28.4f, true, 0.5f},     {-36.8f, true, 0.0f},  {-760.0f, true, 0.0f},  {5.0f, true, 1.0f},
    };
    // Going up, the amount is a straight line from -36.8 to -20 dB, so the midpoint -28.4 gives
    // 0.5. Going down, it starts earlier: -57 to -36.8 dB covers 0 to 0.06, with 0.03 midway at
    // -46.9. Outside these spans the amount is held at 0 or 1.
    for (const auto& c : cases)
        EXPECT_NEAR(FxMuTronIIIMod::sweepAmount(c.levelDb, c.up), c.amount, 5e-5f)
            << c.levelDb << " dB " << (c.up ? "up" : "down");
}

TEST(FxMuTronIIIMod, SilenceRestsTheCornerAtItsStart)
{
    platform::ScopedFlushToZero ftz;
    for (bool up : {false, true}) {
        auto fx = testsig::makeActive<FxMuTronIIIMod>(48000.0f);
        fx->setParameter(FxMuTronIIIMod::kDirection, up ? 1.0f : 0.0f);
        testsig::runMono(*fx, testsig::guitar(24000, 48000.0f));
        // The 0.428 s release takes the level below -57 dB within seconds.
        testsig::runMono(*fx, std::vector<float>(480000, 0.0f));
        // Ten seconds of silence bring the amount to exactly 0, so the corner can be compared
        // without a tolerance.
        EXPECT_EQ(fx->cornerHz(), up ? 2800.0f : 100.0f);
    }
}

TEST(FxMuTronIIIMod, LowRangeGoingDownNeverPasses1200Hz)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<FxMuTronIIIMod>(48000.0f);
    fx->setParameter(FxMuTronIIIMod::kRange, 0.5f);
    EXPECT_EQ(fx->getParameterText(FxMuTronIIIMod::kRange), L"HIGH");
    EXPECT_EQ(fx->upperHz(), 1200.0f);
    float highest = 0.0f;
    // 220 Hz fits 22 whole cycles into 4800 samples, so the repeated runs join without a click.
    const auto loud = testsig::sine(220.0f, 0.9f, 4800, 48000.0f);
    for (int i = 0; i < 20; ++i) {
        testsig::runMono(*fx, loud, 64);
        highest = std::max(highest, fx->cornerHz());
    }
    // At amplitude 0.9 the level is well above -10 dB, where the amount is 1. Equality shows that
    // the limit is reached as well as not passed.
    EXPECT_EQ(highest, 1200.0f);
}

TEST(FxMuTronIIIMod, ModeAtExactly065RunsTheHalfWetPeakItsTextNames)
{
    platform::ScopedFlushToZero ftz;
    FxMuTronIIIMod fresh;
    EXPECT_EQ(fresh.getParameterText(FxMuTronIIIMod::kMode), L"HP");
    EXPECT_EQ(fresh.getParameterText(FxMuTronIIIMod::kMode, 0.65f), L"N");
    const auto in = testsig::guitar(9600, 48000.0f);
    auto edge = testsig::makeActive<FxMuTronIIIMod>(48000.0f);
    auto peak = testsig::makeActive<FxMuTronIIIMod>(48000.0f);
    edge->setParameter(FxMuTronIIIMod::kMode, 0.65f);
    peak->setParameter(FxMuTronIIIMod::kMode, 1.0f);
    // The outputs must match bit for bit, which places 0.65 itself in the upper mode range.
    EXPECT_EQ(testsig::runMono(*edge, in), testsig::runMono(*peak, in));
}

TEST(FxMuTronIIIMod, ShelvesShapeOnlyBandPassBlocks)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    const int block = 128;
    const auto in = testsig::guitar(24000, rate);
    // The half-wet peak and the band-pass share one design and envelope:
    // the peak section's output is 2 N - x, and the band-pass is that
    // through the high shelf, then the low shelf.
    auto bandPass = testsig::makeActive<FxMuTronIIIMod>(rate);
    auto halfWet = testsig::makeActive<FxMuTronIIIMod>(rate);
    bandPass->setParameter(FxMuTronIIIMod::kMode, 0.4f);
    halfWet->setParameter(FxMuTronIIIMod::kMode, 1.0f);
    const auto bp = testsig::runMono(*bandPass, in, block);
    const auto n = testsig::runMono(*halfWet, in, block);
    std::vector<float> expected(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        expected[i] = 2.0f * n[i] - in[i];
    FiltBiquad high, low;
    high.setHS(-12.8f, 6490.0f, 2.0f, rate);
    low.setLS(-10.0f, 72.0f, 4.0f, rate);
    // The shelves run in the effect's own block sizes; 24000 samples make 187 blocks of 128 and a
    // last one of 64. The filters keep their state between calls, so the blocks join up.
    for (size_t start = 0; start < expected.size(); start += block) {
        const auto m = static_cast<unsigned>(std::min<size_t>(block, expected.size() - start));
        high.vDSP_process(expected.data() + start, expected.data() + start, m);
        low.vDSP_process(expected.data() + start, expected.data() + start, m);
    }
    std::vector<float> diff(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        diff[i] = bp[i] - expected[i];
    // Within rounding (2 N - x cancels); without the shelves it differs by decibels.
    EXPECT_LT(testsig::rms(diff), 1e-3 * testsig::rms(bp));

    // Switched to high-pass, the next blocks match a high-pass that never
    // ran the shelves, once its section has settled.
    auto highPass = testsig::makeActive<FxMuTronIIIMod>(rate);
    highPass->setParameter(FxMuTronIIIMod::kMode, 0.5f);
    // The reference hears the same first signal, so both envelopes agree when the second one
    // starts.
    testsig::runMono(*highPass, in, block);
    bandPass->setParameter(FxMuTronIIIMod::kMode, 0.5f);
    const auto more = testsig::guitar(24000, rate, 7);
    const auto a = testsig::runMono(*bandPass, more, block);
    const auto b = testsig::runMono(*highPass, more, block);
    // diff is reused from above, so this second signal may not be longer than the first.
    for (size_t i = 0; i < more.size(); ++i)
        diff[i] = a[i] - b[i];
    // The first 12000 samples, a quarter of a second, are left out because the switched section
    // still carries band-pass state.
    EXPECT_LT(testsig::rms(std::vector<float>(diff.begin() + 12000, diff.end())), 1e-4 * testsig::rms(b, 12000));
}

} // namespace

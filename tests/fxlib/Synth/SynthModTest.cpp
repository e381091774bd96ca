/*
 * Tests a modulated delay stage that adds a swept, optionally fed-back copy to the dry signal. A
 * mode loads rate, delay, depth, mix and feedback together; the setters can then change delay and
 * depth, and a depth level scales the sweep. Times are given in seconds and read back in samples,
 * so the rate is set before the values are checked. The remaining tests cover the bounds of the
 * delay line and what a rate change and a reset clear.
 */
#include "Synth/SynthMod.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SynthMod, ModesLoadTheirRows)
{
    struct Row {
        int mode;
        float rate, delaySec, depthSec, mix, feedback;
    };
    // Mode 9 does not exist and loads the same values as modes 0 and 4.
    const Row rows[] = {
        {0, 1.0f, 0.0053f, 0.0012f, 0.7f, 0.0f},   {1, 0.5f, 0.00035f, 0.0003f, 0.4f, 0.0f},
        {2, 0.3f, 0.002f, 0.0017f, 0.4f, 0.7f},    {3, 1.0f, 0.00099f, 0.0001f, 0.4f, 0.0f},
        {4, 1.0f, 0.0053f, 0.0012f, 0.7f, 0.0f},   {9, 1.0f, 0.0053f, 0.0012f, 0.7f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        SynthMod m;
        m.setSampleRate(44100.0f);
        m.setMode(r.mode);
        EXPECT_EQ(m.rate(), r.rate);
        EXPECT_FLOAT_EQ(m.delaySamples(), r.delaySec * 44100.0f);
        EXPECT_FLOAT_EQ(m.depthSamples(), r.depthSec * 44100.0f);
        EXPECT_EQ(m.mix(), r.mix);
        EXPECT_EQ(m.feedback(), r.feedback);
    }
    SynthMod m;
    // The line holds 30 ms: 0.03 * 44100 = 1323 samples before any rate is set, and 1440 at 48000.
    EXPECT_EQ(m.lineLength(), 1323);
    m.setSampleRate(48000.0f);
    EXPECT_EQ(m.lineLength(), 1440);
}

TEST(SynthMod, ModeZeroPassesTheSignalBitForBit)
{
    SynthMod m;
    // Mode 0 is a bypass even though its row carries a mix of 0.7, so the stored mix does not show
    // whether the stage is active.
    m.setMode(0);
    const auto in = testsig::guitar(4096, 44100.0f);
    std::vector<float> out(in.size());
    m.process(in.data(), out.data(), 4096);
    EXPECT_EQ(out, in);
    auto inPlace = in;
    m.process(inPlace.data(), inPlace.data(), 4096);
    EXPECT_EQ(inPlace, in);
}

TEST(SynthMod, ModeTwoSweepsBetween13And163SamplesWithFeedback)
{
    SynthMod m;
    m.setSampleRate(44100.0f);
    m.setMode(2);
    // The centre is 0.002 * 44100 = 88.2 samples and the sweep 0.0017 * 44100 = 74.97, which gives
    // 13.23 and 163.17.
    EXPECT_NEAR(m.delaySamples() - m.sweepSamples(), 13.2f, 0.05f);
    EXPECT_NEAR(m.delaySamples() + m.sweepSamples(), 163.2f, 0.05f);
    EXPECT_EQ(m.feedback(), 0.7f);
}

// With no sweep the stage is the dry signal plus one delayed copy at the
// mix: an impulse comes back once, split between the two samples around the
// delay.
TEST(SynthMod, WithoutSweepAnImpulseReturnsOnceAtTheCentreDelay)
{
    struct Row {
        int mode;
        float depthLevel, delay, mix;
    };
    // Mode 3 at depth level 0: 0.25 ms, still swept by 0.1 ms.
    for (const Row& r : {Row{4, 0.0f, 233.73f, 0.7f}, Row{1, 0.0f, 15.435f, 0.4f}}) {
        SCOPED_TRACE(r.mode);
        SynthMod m;
        m.setSampleRate(44100.0f);
        m.setMode(r.mode);
        m.setDepthLevel(r.depthLevel);
        std::vector<float> x(1000, 0.0f);
        x[10] = 1.0f;
        m.process(x.data(), x.data(), 1000);
        EXPECT_EQ(x[10], 1.0f);
        double sum = 0.0, centre = 0.0;
        for (int i = 11; i < 1000; ++i) {
            sum += x[static_cast<size_t>(i)];
            // Weighting by the lag from sample 10 recovers the fractional delay. For 233.73 the
            // copy splits 0.27 to lag 233 and 0.73 to lag 234, and 233 * 0.27 + 234 * 0.73 =
            // 233.73.
            centre += x[static_cast<size_t>(i)] * (i - 10);
        }
        EXPECT_NEAR(sum, r.mix, 1e-5);
        EXPECT_NEAR(centre / sum, r.delay, 0.01);
    }
    SynthMod m;
    m.setSampleRate(44100.0f);
    m.setMode(3);
    m.setDepthLevel(0.0f);
    EXPECT_FLOAT_EQ(m.delaySamples(), 0.00025f * 44100.0f);
    EXPECT_FLOAT_EQ(m.sweepSamples(), 0.0001f * 44100.0f);
}

// The general setters never let the read leave the line; the modes' own
// values at depth levels 0 to 1 are kept as they are.
TEST(SynthMod, SettersKeepTheReadInsideTheLine)
{
    platform::ScopedFlushToZero ftz;
    for (int mode = 1; mode <= 4; ++mode)
        for (float level : {0.0f, 0.5f, 1.0f}) {
            SynthMod m;
            m.setSampleRate(44100.0f);
            m.setMode(mode);
            const float delay = m.delaySamples(), depth = m.depthSamples();
            m.setDepthLevel(level);
            // In mode 3 the depth level moves the centre delay as well, from 0.99 ms down to 0.25
            // ms at level 0, so it is exempt here.
            if (mode != 3) {
                EXPECT_EQ(m.delaySamples(), delay);
                EXPECT_EQ(m.depthSamples(), depth);
            }
        }
    struct Row {
        float delaySec, depthSec, level;
    };
    // These push the read out at both ends: 1 ms with a 4 ms sweep would go below zero, 29 ms with
    // 2 ms would pass the 30 ms line, and level 40 would stretch a 1 ms sweep to 40 ms. Negative
    // delay and depth are covered too.
    for (const Row& r : {Row{0.001f, 0.004f, 1.0f}, Row{0.029f, 0.002f, 1.0f}, Row{0.02f, 0.02f, 1.0f},
                         Row{-0.01f, 0.001f, 1.0f}, Row{0.005f, 0.001f, 40.0f}, Row{0.005f, -0.001f, 1.0f}}) {
        SynthMod m;
        m.setSampleRate(44100.0f);
        m.setMode(4);
        m.setDelaySec(r.delaySec);
        m.setDepthSec(r.depthSec);
        m.setDepthLevel(r.level);
        // A negative depth may leave a negative sweep, so both bounds use its magnitude.
        const float sweep = std::fabs(m.sweepSamples());
        EXPECT_GE(m.delaySamples() - sweep, 0.0f) << r.delaySec << " " << r.depthSec << " " << r.level;
        EXPECT_LT(m.delaySamples() + sweep, static_cast<float>(m.lineLength()));
        auto x = testsig::guitar(44100, 44100.0f);
        m.process(x.data(), x.data(), 44100);
        for (float v : x)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(SynthMod, ARateChangeClearsTheLineAndResetRestartsTheSweep)
{
    platform::ScopedFlushToZero ftz;
    SynthMod m;
    m.setMode(2);
    auto x = testsig::guitar(8192, 44100.0f);
    m.process(x.data(), x.data(), 8192);
    m.setSampleRate(48000.0f);
    // Mode 2 feeds back, so leftovers in the line would keep ringing. The 2048 samples outlast its
    // 1440, which lets old content at any position be heard.
    std::vector<float> quiet(2048, 0.0f);
    m.process(quiet.data(), quiet.data(), 2048);
    for (float v : quiet)
        ASSERT_EQ(v, 0.0f);

    const auto in = testsig::guitar(8192, 48000.0f);
    std::vector<float> first(in), second(in);
    // The silent run has moved the sweep on, so both passes need a reset to start from the same
    // phase; the second one must also drop the first pass's tail.
    m.reset();
    m.process(first.data(), first.data(), 8192);
    m.reset();
    m.process(second.data(), second.data(), 8192);
    EXPECT_EQ(first, second);
}

} // namespace

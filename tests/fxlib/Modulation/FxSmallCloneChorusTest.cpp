/*
 * Exercises a chorus whose internal path counts samples at 11025 Hz while the host feeds it at
 * 44.1 or 48 kHz in blocks of varying length. The knob laws are read from a bare object. The other
 * tests take a switched-on effect from chorustest and push a signal through one channel, then look
 * at its internal sample count or its output. At 48 kHz a block seldom holds a whole number of
 * internal samples, so the fraction has to carry over from block to block.
 */
#include "Modulation/FxSmallCloneChorus.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Clone = FxSmallCloneChorus;

class SmallCloneTest : public ::testing::Test {
protected:
    // LibCommon::sampleRate is reached through the class, not the fixture, so a rate left behind
    // by one test would still be there for the next.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(SmallCloneTest, RateKnobSetsRateAndDepth)
{
    // Depth falls in a straight line as the rate in hertz rises. Knob 0.5 gives 1.921 Hz, which is
    // (1.921 - 0.5) / 9 = 0.1579 of the span, so High yields 2 ms - 0.1579 x 1 ms = 1.8421 ms. Low
    // halves the depth, and a switch value of 0.7 counts as High.
    const struct {
        float rate, depthSwitch, hz, depthSeconds;
    } rows[] = {
        {0.0f, 1.0f, 0.5f, 0.002f}, {0.0f, 0.0f, 0.5f, 0.001f},   {1.0f, 1.0f, 9.5f, 0.001f},
        {1.0f, 0.0f, 9.5f, 0.0005f}, {0.5f, 0.7f, 1.921f, 0.0018421f},
    };
    Clone fx;
    for (const auto& row : rows) {
        fx.setParameter(Clone::kDepthSwitch, row.depthSwitch);
        fx.setParameter(Clone::kRate, row.rate);
        EXPECT_NEAR(fx.lfoRateHz(), row.hz, 1e-3) << row.rate << " " << row.depthSwitch;
        EXPECT_NEAR(fx.depthTargetSeconds(), row.depthSeconds, 1e-7) << row.rate << " " << row.depthSwitch;
    }
    // Switching High/Low keeps the rate.
    fx.setParameter(Clone::kRate, 0.3f);
    const float hz = fx.lfoRateHz();
    fx.setParameter(Clone::kDepthSwitch, 1.0f);
    EXPECT_EQ(fx.lfoRateHz(), hz);
    EXPECT_EQ(fx.getParameterText(Clone::kDepthSwitch), L"High");
    EXPECT_EQ(fx.getParameterText(Clone::kDepthSwitch, 0.2f), L"Low");
    EXPECT_EQ(fx.getParameterText(Clone::kRate, 0.5f), L"5.0");
}

TEST_F(SmallCloneTest, InternalPathRunsAtExactly11025Hz)
{
    // 44.1 kHz: a 512-sample block is 128 internal samples.
    auto at44 = chorustest::switchedOn<Clone>(44100.0f);
    const int64_t before = at44->internalSamples();
    chorustest::runOneChannel(*at44, std::vector<float>(512, 0.0f), 512);
    EXPECT_EQ(at44->internalSamples() - before, 128);
    // 48 kHz: 117.6 on average, whatever the block lengths.
    for (int block : {1, 3, 512}) {
        auto at48 = chorustest::switchedOn<Clone>(48000.0f);
        const int64_t start = at48->internalSamples();
        chorustest::runOneChannel(*at48, std::vector<float>(51200, 0.0f), block);
        // The run should give 11760 internal samples; 0.011 x 100 leaves room for about one more
        // or less.
        EXPECT_NEAR(static_cast<double>(at48->internalSamples() - start) / 100.0, 117.6, 0.011) << block;
    }
}

TEST_F(SmallCloneTest, BlockLengthsDoNotChangeTheSound)
{
    // Rounding each block to whole internal samples stopped the chorus at
    // 1-sample blocks and ran it twice as fast at 2 or 3.
    for (float fs : {44100.0f, 48000.0f}) {
        const auto x = testsig::guitar(static_cast<int>(fs), fs);
        auto reference = chorustest::switchedOn<Clone>(fs);
        const auto expected = chorustest::runOneChannel(*reference, x, 512);
        for (int block : {1, 3, 7}) {
            auto fx = chorustest::switchedOn<Clone>(fs);
            EXPECT_EQ(chorustest::runOneChannel(*fx, x, block), expected) << fs << " blocks of " << block;
        }
    }
}

TEST_F(SmallCloneTest, WetEchoSitsAt20MillisecondsBesideTheDry)
{
    const float fs = 48000.0f;
    auto fx = chorustest::switchedOn<Clone>(fs);
    fx->setParameter(Clone::kRate, 0.0f); // slowest sweep
    chorustest::runOneChannel(*fx, std::vector<float>(static_cast<size_t>(fs), 0.0f));
    const int n = static_cast<int>(fs * 0.05f);
    const auto out = chorustest::runOneChannel(*fx, chorustest::impulse(n), 1);
    EXPECT_GT(out[0], 0.99f); // the dry impulse passes
    // The band-limited wet impulse: 20 ms +/- the 2 ms sweep.
    const int peak = chorustest::peakIndex(out, 10, n);
    EXPECT_GE(peak, static_cast<int>(fs * 0.018f));
    EXPECT_LE(peak, static_cast<int>(fs * 0.0225f));
}

} // namespace

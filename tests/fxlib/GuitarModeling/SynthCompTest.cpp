/*
 * Turns a compressor's knobs and checks the settings they map to, the gain applied to test signals
 * and the handling of block lengths. Knob values run from 0 to 1, while the getters report
 * decibels, a ratio and milliseconds. The audio tests set the knobs first, then push a signal
 * through process and compare levels or samples. The last one feeds two compressors the same
 * input, prepared for different block sizes.
 */
#include "GuitarModeling/SynthComp.h"

#include "Common/DspMath.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(SynthComp, SettingLaws)
{
    SynthComp comp;
    EXPECT_EQ(comp.getThr(), -30.0f);
    EXPECT_EQ(comp.getRatio(), 3.0f);
    EXPECT_EQ(comp.getRelease_ms(), 1025);
    EXPECT_EQ(comp.attackCoefficient(), 1.0f - std::exp(-1.0f / (0.0505f * 44100.0f)));
    EXPECT_EQ(comp.releaseCoefficient(), 1.0f - std::exp(-1.0f / (1.025f * 44100.0f)));

    struct Row {
        float v, thresholdDb, ratio;
        int attackMs, releaseMs;
    };
    // The bass voicing's settings and the ends of each range.
    const Row rows[] = {
        {0.0f, 0.0f, 1.0f, 1, 50},
        {1.0f, -60.0f, 11.0f, 100, 2000},
        {0.33f, -19.8f, 4.3f, 34, 694},
        {0.16f, -9.6f, 2.6f, 17, 362},
        {0.158f, -9.48f, 2.58f, 17, 358},
        {0.02f, -1.2f, 1.2f, 3, 89},
    };
    // The rows lie on straight lines: threshold -60v dB, ratio 1 + 10v, attack 1 + 99v ms and
    // release 50 + 1950v ms. The time getters round, so v = 0.33 gives an attack of 33.67 ms that
    // reads as 34.
    for (const Row& row : rows) {
        comp.setThreshold(row.v);
        comp.setRatio(row.v);
        comp.setAttack(row.v);
        comp.setRelease(row.v);
        EXPECT_NEAR(comp.getThr(), row.thresholdDb, 1e-4f) << row.v;
        EXPECT_NEAR(comp.getRatio(), row.ratio, 1e-5f) << row.v;
        EXPECT_EQ(comp.getAttack_ms(), row.attackMs) << row.v;
        EXPECT_EQ(comp.getRelease_ms(), row.releaseMs) << row.v;
    }
    comp.setOutputGain(0.575f);
    EXPECT_NEAR(comp.outputGainTarget(), dbToGain(3.0f), 1e-6f);

    comp.setAttack(0.02f);
    comp.setSampleRate(96000.0f);
    // The coefficient comes from the unrounded time, 1 + 99 x 0.02 = 2.98 ms, although the getter
    // reads 3.
    EXPECT_EQ(comp.attackCoefficient(), onePoleCoefficient(0.00298f, 96000.0f));
}

TEST(SynthComp, TakesAMinusTenDecibelSineToAboutMinusTwentyThreePointThree)
{
    SynthComp comp;
    comp.setThreshold(0.5f); // -30 dB
    comp.setRatio(0.2f);     // 3:1
    // A fast attack and a slow release hold the envelope at the sine's peak.
    comp.setAttack(0.0f);
    comp.setRelease(1.0f);
    const float rate = 44100.0f;
    std::vector<float> x = testsig::sine(441.0f, dbToGain(-10.0f), 2 * 44100, rate);
    std::vector<float> y(x.size());
    comp.process(x.data(), y.data(), static_cast<int>(x.size()));
    float peak = 0.0f;
    // At 441 Hz a cycle is 100 samples, so the last 4410 samples hold 44 full cycles, long after
    // the envelope has settled.
    for (size_t i = y.size() - 4410; i < y.size(); ++i)
        peak = std::max(peak, std::fabs(y[i]));
    // (-10 - -30) x (1/3 - 1) = -13.33 dB of gain.
    EXPECT_NEAR(20.0 * std::log10(peak), -23.33, 0.05);
}

TEST(SynthComp, BelowThresholdOnlyTheOutputGainActs)
{
    SynthComp comp;
    comp.setThreshold(0.5f);
    comp.setOutputGain(0.575f); // +3 dB, reached by a glide
    std::vector<float> x = testsig::sine(200.0f, dbToGain(-40.0f), 8192, 44100.0f);
    std::vector<float> y(x.size());
    comp.process(x.data(), y.data(), static_cast<int>(x.size()));
    const float gain = comp.outputGainTarget();
    // A jump straight to +3 dB would move this sample by about 41 percent, so the 5 percent limit
    // proves the glide.
    EXPECT_LT(std::fabs(y[1] - x[1]), std::fabs(x[1]) * 0.05f);
    for (size_t i = 4096; i < x.size(); ++i)
        ASSERT_NEAR(y[i], gain * x[i], 1e-6f) << i;
}

TEST(SynthComp, LongBlocksRunInPreparedPiecesWithoutAllocating)
{
    SynthComp whole, pieces;
    pieces.prepare(100);
    for (SynthComp* c : {&whole, &pieces}) {
        c->setThreshold(0.6f);
        c->setRatio(0.4f);
        c->setAttack(0.0f);
    }
    const auto in = testsig::guitar(8000, 44100.0f);
    std::vector<float> a(in.size()), b(in.size());
    {
        AllocationScope scope;
        size_t at = 0;
        // The lengths add up to 8000. 101 is one sample past the prepared size and has to be
        // split.
        for (int n : {1, 99, 100, 101, 4000, 2, 3697}) {
            whole.process(in.data() + at, a.data() + at, n);
            std::copy_n(in.data() + at, n, b.data() + at);
            pieces.process(b.data() + at, b.data() + at, n); // in place
            at += static_cast<size_t>(n);
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(a, b);
    // Two idle compressors would agree as well, so the level must also have dropped.
    EXPECT_LT(testsig::rmsDb(a), testsig::rmsDb(in) - 1.0);
}

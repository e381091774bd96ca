/*
 * Checks a three-band noise gate through its band getters and its processed output. The settings
 * tests set a knob or a sample rate and read back the derived thresholds and smoothing
 * coefficients. The audio tests set the rate, run blocks through process and judge the gains or
 * the samples. Gains and filter state carry over from block to block, so the order of blocks
 * matters.
 */
#include "Synth/SynthNoiseGate.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SynthNoiseGate, TheThresholdLawRunsFromMinus100ToMinus60Decibels)
{
    SynthNoiseGate g;
    EXPECT_FLOAT_EQ(g.getThreshold_dB(), -99.848236f);
    EXPECT_FLOAT_EQ(g.linearThreshold(), 1.0176264e-5f);
    struct Row {
        float knob, db;
    };
    // The law is not linear in decibels: the middle of the knob gives -88.15, not -80. The linear
    // value is 10^(dB/20), so -100 dB is 1e-5.
    for (const Row& r : {Row{0.0f, -100.0f}, Row{1.0f, -60.052f}, Row{0.5f, -88.15f}}) {
        g.setThreshold(r.knob);
        EXPECT_NEAR(g.getThreshold_dB(), r.db, 0.01f) << r.knob;
        EXPECT_EQ(g.high().threshold, g.linearThreshold());
        EXPECT_EQ(g.low().threshold, g.linearThreshold());
    }
    EXPECT_NEAR(SynthNoiseGate().linearThreshold(), 1e-5f * std::pow(10.0f, 0.152f / 20.0f), 1e-9f);
}

TEST(SynthNoiseGate, BandSmoothingUsesTheRateInWholeHertz)
{
    SynthNoiseGate a, b;
    // 44100.7 has to act as 44100, so the fraction is cut off; rounding would give 44101 and other
    // coefficients.
    a.setSampleRate(44100.7f);
    b.setSampleRate(44100.0f);
    EXPECT_EQ(a.high().coeff, b.high().coeff);
    EXPECT_EQ(a.low().coeff, b.low().coeff);
    EXPECT_FLOAT_EQ(b.high().coeff, 1.0f - std::exp(-502.65479f / 44100.0f));
    EXPECT_FLOAT_EQ(b.mid().coeff, 1.0f - std::exp(-263.89377f / 44100.0f));
    EXPECT_FLOAT_EQ(b.low().coeff, 1.0f - std::exp(-75.398224f / 44100.0f));
}

TEST(SynthNoiseGate, SilenceKeepsEveryBandShutAndAnOpenGateGivesTheInputBack)
{
    platform::ScopedFlushToZero ftz;
    SynthNoiseGate g;
    g.setSampleRate(48000.0f);
    g.prepare(4096);
    std::vector<float> silence(4096, 0.0f);
    g.process(silence.data(), silence.data(), 4096);
    for (float v : silence)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(g.high().gain, 0.0f);
    // A loud signal opens every band; then the output is the input.
    auto in = testsig::sine(500.0f, 0.5f, 48000, 48000.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] += 0.3f * std::sin(0.9f * static_cast<float>(i)) + 0.2f * std::sin(0.02f * static_cast<float>(i));
    std::vector<float> out(in.size());
    // Blocks hold at most the 4096 samples given to prepare; the last one takes what is left.
    for (size_t at = 0; at < in.size(); at += 4096)
        g.process(in.data() + at, out.data() + at, static_cast<int>(std::min<size_t>(4096, in.size() - at)));
    // Only the tail is compared, because the gains approach 1 gradually.
    for (size_t i = in.size() - 1000; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i], 2e-3f);
}

TEST(SynthNoiseGate, AfterALoudPassageEachBandClosesAtItsOwnSpeed)
{
    platform::ScopedFlushToZero ftz;
    SynthNoiseGate g;
    g.setSampleRate(48000.0f);
    g.prepare(48000);
    std::vector<float> loud(48000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = std::sin(0.01f * static_cast<float>(i)) + std::sin(0.1f * static_cast<float>(i)) +
                  std::sin(1.0f * static_cast<float>(i));
    g.process(loud.data(), loud.data(), 48000);
    // 10 ms of silence (the splits' own tails keep the bands open for the
    // first one or two): time constants 1.99, 3.79 and 13.26 ms.
    std::vector<float> quiet(480, 0.0f);
    g.process(quiet.data(), quiet.data(), 480);
    EXPECT_LT(g.high().gain, 0.05f);
    EXPECT_GT(g.mid().gain, g.high().gain);
    EXPECT_GT(g.low().gain, g.mid().gain);
    // Without the tails the low gain would be near exp(-10 / 13.26) = 0.47, so this bound counts
    // on them.
    EXPECT_GT(g.low().gain, 0.5f);
}

TEST(SynthNoiseGate, InPlaceGivesWhatASeparateBufferGives)
{
    platform::ScopedFlushToZero ftz;
    SynthNoiseGate a, b;
    // Equal settings and fresh state leave the shared buffer as the only difference, so the
    // samples must match exactly.
    for (SynthNoiseGate* g : {&a, &b}) {
        g->setSampleRate(44100.0f);
        g->setThreshold(0.36f);
    }
    const auto in = testsig::guitar(8192, 44100.0f);
    std::vector<float> separate(in.size());
    a.process(in.data(), separate.data(), 8192);
    auto inPlace = in;
    b.process(inPlace.data(), inPlace.data(), 8192);
    EXPECT_EQ(inPlace, separate);
}

} // namespace

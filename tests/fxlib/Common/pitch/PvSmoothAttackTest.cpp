/*
 * Runs the effect in place on sine tones, one 64-sample hop per call, and checks how its per-bin
 * envelope and output level follow the attack and decay coefficients. The setters are tested on
 * fresh objects first. The audio tests share the hops helper, which moves a position through the
 * signal so that successive calls continue the same stream.
 */
#include "Common/pitch/PvSmoothAttack.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(PvSmoothAttack, ShiftIsAlwaysZero)
{
    PvSmoothAttack e;
    e.setSemitone(7.0f);
    EXPECT_EQ(e.getSemitone(), 0.0f);
    // Negative zero compares equal to zero, so only the signbit check shows that its sign is kept.
    e.setSemitone(-0.0f);
    EXPECT_EQ(e.getSemitone(), 0.0f);
    EXPECT_TRUE(std::signbit(e.getSemitone()));
}

TEST(PvSmoothAttack, CoefficientsAreHeldToZeroToOne)
{
    const struct {
        float given, stored;
    } rows[] = {{0.25f, 0.25f}, {2.5f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& row : rows) {
        PvSmoothAttack e;
        e.setAttack(row.given);
        e.setDecay(row.given);
        EXPECT_EQ(e.getAttack(), row.stored) << row.given;
        EXPECT_EQ(e.getDecay(), row.stored) << row.given;
    }
    PvSmoothAttack e;
    e.setAttack(0.5f);
    // NaN is neither stored nor turned into a bound; the earlier coefficient stays.
    e.setAttack(NAN);
    EXPECT_EQ(e.getAttack(), 0.5f);
}

// 64-sample blocks at 44.1 kHz run one hop each.
void hops(PvSmoothAttack& e, std::vector<float>& x, size_t& at, int count)
{
    for (int h = 0; h < count; ++h, at += 64)
        e.process(x.data() + at, x.data() + at, 64);
}

TEST(PvSmoothAttack, SilentBinFallsSixtyDecibelsInSixtySixHops)
{
    platform::ScopedFlushToZero ftz;
    PvSmoothAttack e;
    auto x = testsig::sine(1000.0f, 0.5f, 64 * 200, 44100.0f);
    std::fill(x.begin() + 64 * 80, x.end(), 0.0f);
    size_t at = 0;
    // The tone, then sixteen hops of silence until the frame holds none of it.
    hops(e, x, at, 80 + 16);
    constexpr size_t bin = 23; // 1000 Hz / 43.07 Hz
    const float start = e.envelope()[bin];
    // A start far above the envelope's tiny floor keeps the floor from mattering to the
    // thousandfold fall.
    ASSERT_GT(start, 10.0f);
    // A decay of 0.1 crosses the line just here: 0.9^65 is about 0.00106 and 0.9^66 about 0.00095.
    hops(e, x, at, 65);
    EXPECT_GT(e.envelope()[bin], start * 0.001f);
    hops(e, x, at, 1);
    EXPECT_LE(e.envelope()[bin], start * 0.001f);
}

TEST(PvSmoothAttack, ZeroDecayHoldsTheLoudestMagnitude)
{
    platform::ScopedFlushToZero ftz;
    PvSmoothAttack e;
    e.setDecay(0.0f);
    auto x = testsig::sine(1000.0f, 0.5f, 64 * 120, 44100.0f);
    std::fill(x.begin() + 64 * 40, x.end(), 0.0f);
    size_t at = 0;
    hops(e, x, at, 40);
    // A snapshot to compare with, taken before the silence is processed.
    const std::vector<float> loud(e.envelope().begin(), e.envelope().end());
    hops(e, x, at, 80);
    // Not equality: frames that still hold the cut edge of the tone can raise some bins further.
    for (size_t k = 0; k < loud.size(); ++k)
        ASSERT_GE(e.envelope()[k], loud[k]) << k;
    EXPECT_GT(e.envelope()[23], 10.0f);
}

TEST(PvSmoothAttack, SmallAttackSwellsASteadyToneIn)
{
    platform::ScopedFlushToZero ftz;
    auto level = [](float attack, int from, int to) {
        PvSmoothAttack e;
        e.setAttack(attack);
        auto x = testsig::sine(440.0f, 0.5f, 44100, 44100.0f);
        size_t at = 0;
        // 680 hops cover 43520 samples, so the latest range measured, up to 43000, is all
        // processed output.
        hops(e, x, at, 680);
        return testsig::rms(std::vector<float>(x.begin() + from, x.begin() + to));
    };
    // Full attack passes the tone at once (after the latency); a slow one
    // builds up over hundreds of hops.
    const double fullEarly = level(1.0f, 1500, 3000);
    // Leaving latency aside, an attack of 0.01 has reached 1 - 0.99^47, about 0.38, by sample
    // 3000, and over 0.99 by sample 38000.
    const double slowEarly = level(0.01f, 1500, 3000);
    const double slowLate = level(0.01f, 38000, 43000);
    EXPECT_GT(fullEarly, 0.2);
    EXPECT_LT(slowEarly, 0.35 * fullEarly);
    EXPECT_GT(slowLate, 0.8 * fullEarly);
}

} // namespace

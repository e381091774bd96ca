/*
 * Checks how FxBossCP1XComp turns knob positions into ratio, threshold, knee, make-up, times and
 * filter corners, and what steady gain follows from them. The parameter cases need no audio: they
 * write knobs on an effect and read the derived values straight back. The voicing selects one of
 * two mappings for the same knobs, and a ratio write can leave offsets behind, so the order of the
 * writes is part of what is tested. The audio case runs sines through active effects and compares
 * their gain with the values derived from the knobs.
 */
#include "Compressor/FxSquasher.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// Cuts each wide character down to one char, which is exact for ASCII; a text with other
// characters would not survive, so keep the expected strings ASCII.
std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

TEST(Squasher, PreDefaultsAndTexts)
{
    FxBossCP1XComp fx;
    EXPECT_FALSE(fx.post());
    EXPECT_NEAR(fx.ratio(), 4.5f, 0.001f);
    EXPECT_NEAR(fx.thresholdDb(), -31.0f, 0.01f);
    // The knee edges fit 35 % of the threshold to either side: 31 * 0.35 = 10.85, hence about
    // -41.85 and -20.15 dB.
    EXPECT_NEAR(fx.kneeLowDb(), -41.9f, 0.05f);
    EXPECT_NEAR(fx.kneeHighDb(), -20.2f, 0.06f);
    EXPECT_NEAR(fx.makeUpDb(), 6.7f, 0.02f);
    EXPECT_FLOAT_EQ(fx.attackSeconds(), 0.0013f);
    EXPECT_NEAR(fx.releaseSeconds(), 0.15f, 1e-6f);
    EXPECT_FLOAT_EQ(fx.levelDb(), 0.0f);
    EXPECT_FLOAT_EQ(fx.highPassHz(), 22.0f);
    EXPECT_FLOAT_EQ(fx.lowPassHz(), 10000.0f);
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kRatio)), "4.5:1");
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kBlend)), "D 20.0 %, W 80.0 %");
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kVoicing)), "Pre");
    // A second argument asks for the text at that position instead of the stored one: the ratio
    // below reads 20.0:1 at 1.0 although this effect stands at 4.5:1.
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kTone, 1.0f)), "10.0");
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kRatio, 1.0f)), "20.0:1");
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxBossCP1XComp::kVoicing).first, 1);
    // The piecewise laws pass through their listed points.
    const struct {
        int index;
        float x;
        float expected;
    } points[] = {
        {FxBossCP1XComp::kLevel, 0.0f, -67.5f}, {FxBossCP1XComp::kLevel, 0.25f, -8.28f},
        {FxBossCP1XComp::kLevel, 0.75f, 7.0f},  {FxBossCP1XComp::kLevel, 1.0f, 15.0f},
        {FxBossCP1XComp::kTime, 0.0f, 1.0f},    {FxBossCP1XComp::kTime, 0.5f, 0.23f},
        {FxBossCP1XComp::kTime, 1.0f, 0.08f},   {FxBossCP1XComp::kRatio, 0.25f, 1.2f},
        {FxBossCP1XComp::kRatio, 0.75f, 7.86f}, {FxBossCP1XComp::kRatio, 1.0f, 20.0f},
        {FxBossCP1XComp::kSustain, 0.0f, -2.0f},
    };
    // Each point gets a fresh effect, because a high ratio write also shifts the threshold and
    // would leak into a later row.
    for (const auto& p : points) {
        FxBossCP1XComp one;
        one.setParameter(p.index, p.x);
        // Picks the getter that belongs to the knob. Whatever is not named here falls through to
        // thresholdDb(), which suits kSustain; a row for another knob needs its own branch.
        const float got = p.index == FxBossCP1XComp::kLevel  ? one.levelDb()
                          : p.index == FxBossCP1XComp::kTime ? one.releaseSeconds()
                          : p.index == FxBossCP1XComp::kRatio ? one.ratio()
                                                              : one.thresholdDb();
        EXPECT_NEAR(got, p.expected, 1e-4f) << p.index << " at " << p.x;
    }
}

TEST(Squasher, PostRemapsTheSameKnobsAndPreComesBack)
{
    FxBossCP1XComp fx;
    fx.setParameter(FxBossCP1XComp::kVoicing, 1.0f);
    EXPECT_TRUE(fx.post());
    EXPECT_NEAR(fx.ratio(), 8.28f, 0.01f);
    EXPECT_NEAR(fx.thresholdDb(), -12.1f, 0.05f);
    // Exact equality: in "Post" both knee edges fall on the threshold, so the knee has no width,
    // and the make-up is exactly zero.
    EXPECT_EQ(fx.kneeLowDb(), fx.thresholdDb());
    EXPECT_EQ(fx.kneeHighDb(), fx.thresholdDb());
    EXPECT_EQ(fx.makeUpDb(), 0.0f);
    EXPECT_NEAR(fx.attackSeconds(), 0.0126f, 1e-6f);
    EXPECT_NEAR(fx.releaseSeconds(), 0.584f, 0.001f);
    EXPECT_FLOAT_EQ(fx.levelDb(), 0.0f);
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kRatio)), "8.3:1");
    EXPECT_EQ(narrow(fx.getParameterText(FxBossCP1XComp::kVoicing)), "Post");
    // No other knob is written again, so the "Pre" values can come back only if the effect kept
    // the knob positions and derives everything anew.
    fx.setParameter(FxBossCP1XComp::kVoicing, 0.0f);
    EXPECT_NEAR(fx.ratio(), 4.5f, 0.001f);
    EXPECT_NEAR(fx.thresholdDb(), -31.0f, 0.01f);
    EXPECT_NEAR(fx.makeUpDb(), 6.7f, 0.02f);
}

// Ratio knob above 0.75 in "Pre": offsets from the sustain of the last ratio
// write; a sustain write alone keeps them.
TEST(Squasher, OffsetsFollowOnlyARatioWrite)
{
    // Not a monotonic law: the threshold offset deepens from -4.8 dB at sustain 0.2 to -9.6 at
    // 0.4, then shrinks to -3.8 at 0.9. The rows sample both sides of the turn.
    const struct {
        float sustain, dT, dM;
    } cases[] = {
        {0.2f, -4.8f, 0.0f}, {0.4f, -9.6f, 6.0f}, {0.6f, -9.2f, 7.6f}, {0.9f, -3.8f, 4.0f},
    };
    for (const auto& c : cases) {
        FxBossCP1XComp fx;
        fx.setParameter(FxBossCP1XComp::kSustain, c.sustain);
        // Read before the ratio goes up, so it holds the sustain's own threshold without an
        // offset.
        const float baseT = fx.thresholdDb();
        // The edge itself still counts as below: 0.75 gives no offset, 0.8 the full one.
        fx.setParameter(FxBossCP1XComp::kRatio, 0.75f);
        EXPECT_EQ(fx.thresholdOffsetDb(), 0.0f);
        fx.setParameter(FxBossCP1XComp::kRatio, 0.8f);
        EXPECT_NEAR(fx.thresholdOffsetDb(), c.dT, 1e-4f) << c.sustain;
        EXPECT_NEAR(fx.makeUpOffsetDb(), c.dM, 1e-4f) << c.sustain;
        EXPECT_NEAR(fx.thresholdDb(), baseT + c.dT, 1e-4f) << c.sustain;
    }
    FxBossCP1XComp fx;
    fx.setParameter(FxBossCP1XComp::kRatio, 0.9f);
    const float dT = fx.thresholdOffsetDb();
    fx.setParameter(FxBossCP1XComp::kSustain, 0.9f);
    EXPECT_EQ(fx.thresholdOffsetDb(), dT);
    // Writing the voicing, even with the value it already has, derives the offsets again from the
    // present sustain. The result equals the 0.9 row above although the ratio knob is at 0.9 here
    // and 0.8 there, so the offset does not grow with the ratio.
    fx.setParameter(FxBossCP1XComp::kVoicing, 0.0f);
    EXPECT_NEAR(fx.thresholdOffsetDb(), -3.8f, 1e-4f);
}

TEST(Squasher, ToneHasADeadZoneAroundTheMiddle)
{
    // Above the middle the high-pass follows 22 + 260 * (x - 0.5): 27.2 Hz at 0.52 and 152 Hz at
    // 1. At 0.51 that line would give 24.6, but the dead zone holds 22, so the corner jumps on
    // leaving it.
    const struct {
        float x, highPass, lowPass;
    } cases[] = {
        {0.0f, 22.0f, 1000.0f},  {0.49f, 22.0f, 10000.0f}, {0.5f, 22.0f, 10000.0f},
        {0.51f, 22.0f, 10000.0f}, {0.52f, 27.2f, 10000.0f}, {1.0f, 152.0f, 10000.0f},
    };
    for (const auto& c : cases) {
        FxBossCP1XComp fx;
        fx.setParameter(FxBossCP1XComp::kTone, c.x);
        EXPECT_NEAR(fx.highPassHz(), c.highPass, 1e-3f) << c.x;
        EXPECT_NEAR(fx.lowPassHz(), c.lowPass, 1e-2f) << c.x;
    }
}

// Steady gain of a 1 kHz tone: identity below the "Pre" knee, the straight
// law from the threshold in "Post".
TEST(Squasher, GainBelowAndAboveTheThreshold)
{
    platform::ScopedFlushToZero ftz;
    auto pre = testsig::makeActive<FxBossCP1XComp>(kRate);
    // An amplitude of 0.003 is about -50.5 dB, well under the lower knee edge near -41.9, so the
    // gain must be exactly 1. It also shows that currentGain() leaves out the 6.7 dB of make-up.
    testsig::runMono(*pre, testsig::sine(1000.0f, 0.003f, 24000, kRate));
    EXPECT_EQ(pre->currentGain(), 1.0f);

    auto post = testsig::makeActive<FxBossCP1XComp>(kRate);
    post->setParameter(FxBossCP1XComp::kVoicing, 1.0f);
    // 20 us attack: the envelope follows the tone's peaks.
    post->setParameter(FxBossCP1XComp::kTime, 0.0f);
    testsig::runMono(*post, testsig::sine(1000.0f, 1.0f, 48000, kRate));
    // The tone peaks at 0 dB, so it exceeds the threshold by 12.1 dB; at a ratio of 8.28 that
    // gives 12.1 * (1 / 8.28 - 1), about -10.6 dB.
    const float expected = -post->thresholdDb() * (1.0f / post->ratio() - 1.0f);
    EXPECT_NEAR(20.0f * std::log10(post->currentGain()), expected, 0.15f);

    // The meter moves 60 % toward the reduction on each read, unclamped.
    float v = 0.0f;
    // Refused reads, by size or by id, must not move the meter: the first accepted read below
    // still starts from 0.
    EXPECT_FALSE(post->getRealtimeData(0, &v, 3));
    EXPECT_FALSE(post->getRealtimeData(1, &v, 4));
    EXPECT_EQ(post->realtimeDataSize(0), 4);
    EXPECT_EQ(post->realtimeDataSize(1), 0);
    const float target = 20.0f * std::log10(post->currentGain());
    ASSERT_TRUE(post->getRealtimeData(0, &v, 4));
    EXPECT_NEAR(v, 0.6f * target, 1e-4f);
    // This getter advances the same meter: from 0.6 it covers 60 % of the remaining 0.4, giving
    // 0.84. An extra read anywhere before it would change the number.
    EXPECT_NEAR(post->getCurrentReducedGain(), 0.84f * target, 1e-4f);
}

TEST(Squasher, HostileValuesKeepRatioAndTimesInRange)
{
    for (float voicing : {0.0f, 1.0f}) {
        for (float bad : {-1.0f, 1.5f, 2.0f, 1.0e9f, -1.0e9f, NAN, INFINITY}) {
            FxBossCP1XComp fx;
            fx.setParameter(FxBossCP1XComp::kVoicing, voicing);
            // The voicing is set beforehand and left out of the loop, so every bad value meets the
            // mapping under test.
            for (int index = 0; index < FxBossCP1XComp::kVoicing; ++index)
                fx.setParameter(index, bad);
            // Comparisons with NaN are false, so these bounds also fail if a NaN gets through; the
            // threshold and make-up have no bounds here and need the explicit isfinite check.
            EXPECT_GE(fx.ratio(), 1.0f) << bad;
            EXPECT_LE(fx.ratio(), 20.0f) << bad;
            EXPECT_GE(fx.attackSeconds(), 0.00002f) << bad;
            EXPECT_GE(fx.releaseSeconds(), 0.05f) << bad;
            EXPECT_LE(fx.releaseSeconds(), 1.1f) << bad;
            EXPECT_TRUE(std::isfinite(fx.thresholdDb()) && std::isfinite(fx.makeUpDb())) << bad;
        }
    }
}

} // namespace

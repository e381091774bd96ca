/*
 * Tests a compressor with a fixed 5:1 ratio, whose sustain knob moves the threshold and whose
 * level knob acts through two gain stages. The knob laws are read from getters without audio. The
 * gain law and the silencing at level zero are measured after enough signal for the glides to
 * settle. The remaining tests cover the input gain written back to the caller's buffer, the
 * release after a rate change, and extreme parameter values.
 */
#include "Compressor/FxKeeleyComp.h"

#include "Common/DspMath.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

TEST(KeeleyComp, KnobLaws)
{
    // The level knob's two stages together, once the taper has settled.
    const struct {
        float x, db;
    } levels[] = {{0.25f, -18.6f}, {0.5f, -1.6f}, {0.66f, 8.0f}, {1.0f, 27.0f}};
    for (const auto& l : levels) {
        fxKeeleyComp fx;
        fx.setParameter(fxKeeleyComp::kLevel, l.x);
        // taperTarget is the value the second stage glides to, so the product gives the settled
        // level without running audio.
        EXPECT_NEAR(20.0f * std::log10(fx.levelGain() * fx.taperTarget()), l.db, 0.05f) << l.x;
    }
    fxKeeleyComp fx;
    // The two default stages multiply to the 0.66 row above: 14.76 dB and 0.4598, which is -6.75
    // dB, make 8.0 dB.
    EXPECT_NEAR(20.0f * std::log10(fx.levelGain()), 14.76f, 0.005f);
    EXPECT_NEAR(fx.taperTarget(), 0.4598f, 0.0001f);
    EXPECT_NEAR(fx.thresholdDb(), -25.5f, 0.05f);
    EXPECT_NEAR(fx.attackSeconds(), 0.00124f, 0.000005f);
    EXPECT_EQ(fx.inputGain(), 1.0f);
    const struct {
        int index;
        float x, expected;
    } ends[] = {
        {fxKeeleyComp::kSustain, 0.0f, -40.0f}, {fxKeeleyComp::kSustain, 1.0f, 40.0f * 0.99881107f - 40.0f},
        {fxKeeleyComp::kAttack, 0.0f, 0.00104f}, {fxKeeleyComp::kAttack, 1.0f, 0.1011f},
    };
    for (const auto& e : ends) {
        fxKeeleyComp one;
        one.setParameter(e.index, e.x);
        const float got = e.index == fxKeeleyComp::kSustain ? one.thresholdDb() : one.attackSeconds();
        // The tolerance is relative because the expected values range from 40 down to about 0.001.
        // At full sustain the threshold is about -0.048 dB, just short of zero.
        EXPECT_NEAR(got, e.expected, std::fabs(e.expected) * 0.002f) << e.index << " at " << e.x;
    }
    EXPECT_EQ(fx.getParameterText(fxKeeleyComp::kLevel), L"6.6");
}

TEST(KeeleyComp, FiveToOneAboveTheSustainThreshold)
{
    platform::ScopedFlushToZero ftz;
    // With sustain at 0 the threshold is -40 dB, and the gain is (level + 40) * (1/5 - 1): -30 dB
    // is 10 dB over and gives -8 dB.
    const struct {
        float levelDb, gainDb;
    } cases[] = {{-50.0f, 0.0f}, {-30.0f, -8.0f}, {-10.0f, -24.0f}};
    for (const auto& c : cases) {
        auto fx = testsig::makeActive<fxKeeleyComp>(kRate);
        fx->setParameter(fxKeeleyComp::kSustain, 0.0f);
        // A constant signal has no ripple, so its value is the detected level and the gain settles
        // to one number.
        testsig::runMono(*fx, std::vector<float>(24000, std::pow(10.0f, c.levelDb / 20.0f)));
        if (c.gainDb == 0.0f)
            EXPECT_EQ(fx->currentGain(), 1.0f);
        else
            EXPECT_NEAR(20.0f * std::log10(fx->currentGain()), c.gainDb, 0.05f) << c.levelDb;
    }
}

TEST(KeeleyComp, LevelZeroSilencesAndInputGainStaysInTheBuffer)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxKeeleyComp>(kRate);
    fx->setParameter(fxKeeleyComp::kLevel, 0.0f);
    const auto out = testsig::runMono(*fx, testsig::guitar(48000, kRate));
    float tail = 0.0f;
    // The first half second is left out because the level taper is still gliding to zero there.
    for (size_t i = 24000; i < out.size(); ++i)
        tail = std::max(tail, std::fabs(out[i]));
    EXPECT_LT(tail, 1e-6f);

    fx->setParameter(fxKeeleyComp::kInput, 1.0f);
    std::vector<float> in = testsig::sine(440.0f, 0.5f, 64, kRate);
    const std::vector<float> original = in;
    std::vector<float> y(in.size());
    float* i = in.data();
    float* o = y.data();
    // The level is still zero here, so the output says nothing; the input buffer alone shows the
    // gain. Exact equality means the 12 dB apply from the first sample.
    fx->process(&i, &o, 64);
    const float gain = std::pow(10.0f, 12.0f / 20.0f);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ(in[k], gain * original[k]) << k;
}

TEST(KeeleyComp, RateChangeReappliesTheRelease)
{
    fxKeeleyComp fx;
    fx.prepare(96000.0f, fx.maxBlockSize());
    // The release time is 0.25 s. Using the same helper for the expected value allows an exact
    // match.
    EXPECT_EQ(fx.releaseCoefficient(), onePoleCoefficient(0.25f, 96000.0f));
}

TEST(KeeleyComp, HostileValuesKeepTheAttackInRange)
{
    for (float bad : {-1.0f, 2.0f, 1.0e9f, -1.0e9f, NAN, INFINITY, -INFINITY}) {
        fxKeeleyComp fx;
        for (int index = 0; index < fxKeeleyComp::kNumParams; ++index)
            fx.setParameter(index, bad);
        EXPECT_GE(fx.attackSeconds(), 0.00104f) << bad;
        EXPECT_LE(fx.attackSeconds(), 0.1012f) << bad;
        EXPECT_TRUE(std::isfinite(fx.thresholdDb())) << bad;
    }
}

} // namespace

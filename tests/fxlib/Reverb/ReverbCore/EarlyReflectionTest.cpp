/*
 * Checks the early reflections and the pre-delay as separate units, mostly by exact sample
 * positions. An impulse shows where each tap lands and how the feedback returns it, and opposite
 * channels show that the input is summed to mono. The rate checks make sure that no delay reaches
 * the ring length, at rates up to 384 kHz.
 */
#include "Reverb/ReverbCore/EarlyReflection.h"
#include "Reverb/ReverbCore/PreDelay.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

std::vector<float> impulseResponse(EarlyReflection& er, int n)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f), y(x.size(), 0.0f);
    x[0] = 1.0f;
    float* in[1] = {x.data()};
    float* out[1] = {y.data()};
    er.process(in, out, n, 1);
    return y;
}

TEST(EarlyReflection, ImpulseMeetsTheTapsThenRecirculates)
{
    EarlyReflection er;
    const auto y = impulseResponse(er, 200);
    int first = 0;
    while (y[static_cast<size_t>(first)] == 0.0f)
        ++first;
    EXPECT_EQ(first, 43);
    EXPECT_FLOAT_EQ(y[43], 0.439657f);
    EXPECT_FLOAT_EQ(y[104], 0.424322f);
    // A plain tap gain can be expected at 104, 142 and 149 because no recirculated copy lands
    // there: the earliest come at 86, 43 + 86 = 129 and 43 + 104 = 147.
    EXPECT_FLOAT_EQ(y[142], 0.463416f);
    EXPECT_FLOAT_EQ(y[149], 0.490154f);
    // The slot written at 43 holds 0.3 of that reflection and comes back
    // through the shortest tap at 86.
    EXPECT_FLOAT_EQ(y[86], 0.439657f * (0.439657f * 0.3f));
}

TEST(EarlyReflection, TapSetsFeedbackLimitAndRates)
{
    EarlyReflection er;
    er.setDelayTapType(1);
    const auto y = impulseResponse(er, 100);
    for (int i = 0; i < 86; ++i)
        ASSERT_EQ(y[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_FLOAT_EQ(y[86], 0.439657f);

    er.setFeedback(0.5f);
    // The six tap gains add up to about 2.78. Times 0.3 that is 0.83, so the loop decays; times
    // 0.5 it would be 1.39.
    EXPECT_EQ(er.feedback(), 0.3f);
    er.setFeedback(-0.2f);
    EXPECT_EQ(er.feedback(), -0.2f);

    er.setDelayTapType(0);
    er.setSampleRate(48000.0f);
    const int at48k[6] = {162, 562, 512, 154, 46, 113};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(er.tapDelay(k), at48k[k]);
    // Every tap of either set stays inside the ring at every rate.
    for (float rate : {22050.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f}) {
        er.setSampleRate(rate);
        for (int type : {0, 1}) {
            er.setDelayTapType(type);
            for (int k = 0; k < 6; ++k)
                EXPECT_LT(er.tapDelay(k), er.ringLength()) << rate;
        }
    }
}

TEST(EarlyReflection, OppositeChannelsCancelAndBothOutputsAgree)
{
    EarlyReflection er;
    // Outputs start at 1, so a channel that was never written fails the check for zero.
    std::vector<float> l(300, 0.0f), r(300, 0.0f), outL(300, 1.0f), outR(300, 1.0f);
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = 0.25f * static_cast<float>(i % 7);
        r[i] = -l[i];
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    er.process(in, out, 300, 2);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(outL[i], 0.0f);
        ASSERT_EQ(outR[i], 0.0f);
    }
}

TEST(PreDelay, DelaysInWholeSamplesWithinItsRing)
{
    PreDelay d;
    d.setSampleRate(44100.0f);
    d.setDelay(150.0f);
    // The time is limited to 100 ms: the 150 ms asked for would be 6615 samples.
    EXPECT_EQ(d.delaySamples(), 4410);
    d.setSampleRate(48000.0f);
    d.setDelay(50.0f);
    EXPECT_EQ(d.delaySamples(), 2400);
    // A negative or non-number time reads no further back than 0 ms.
    d.setDelay(-30.0f);
    EXPECT_EQ(d.delaySamples(), 0);
    d.setDelay(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(d.delaySamples(), 0);

    std::vector<float> x(64), y(64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(i + 1);
    d.process(x.data(), y.data(), 64);
    EXPECT_EQ(y, x);

    d.setDelay(0.25f); // 12 samples at 48 kHz
    std::vector<float> z(64);
    d.process(x.data(), z.data(), 64);
    // The first 12 outputs are skipped because they still come from the previous call, whose last
    // samples remain in the ring.
    for (size_t i = 12; i < z.size(); ++i)
        EXPECT_EQ(z[i], x[i - 12]);

    // 100 ms fits the ring at every rate.
    for (float rate : {192000.0f, 384000.0f}) {
        d.setSampleRate(rate);
        d.setDelay(100.0f);
        EXPECT_LT(d.delaySamples(), d.ringLength());
        EXPECT_EQ(d.delaySamples(), static_cast<int>(0.1f * rate));
    }
}

} // namespace

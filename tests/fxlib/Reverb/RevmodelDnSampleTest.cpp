/*
 * Pins a comb and allpass reverb network to exact numbers: delay lengths at two rates, the rates
 * it accepts, how it mixes its two inputs, and what its setters turn into internally. Each test
 * builds fresh networks, so no setting or ringing tail passes between tests. The mixing test runs
 * two of them side by side, because a network's output depends on everything it was fed before.
 */
#include "Reverb/RevmodelDnSample.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(RevmodelDnSample, LengthsAt22050HzAnd48000Hz)
{
    RevmodelDnSample r;
    EXPECT_EQ(r.sampleRateInUse(), 22050);
    const int combs[2][8] = {{558, 594, 638, 678, 711, 745, 778, 807}, {581, 620, 661, 700, 734, 768, 801, 831}};
    const int allpasses[2][4] = {{278, 220, 170, 111}, {301, 243, 192, 135}};
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(r.combAt(c, k).length(), combs[c][k]) << c << " comb " << k;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(r.allpassAt(c, k).length(), allpasses[c][k]) << c << " allpass " << k;
    }
    // The lengths at 48 kHz cannot be rebuilt from the integers above: 558 x 48000 / 22050 =
    // 1214.7 gives the expected 1214, but 807 gives 1756.7 where 1758 is expected.
    r.setSampleRate(48000);
    const int combs48[2][8] = {{1214, 1293, 1388, 1475, 1547, 1621, 1693, 1758},
                               {1264, 1349, 1438, 1525, 1597, 1671, 1743, 1808}};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(r.combAt(c, k).length(), combs48[c][k]) << c << " comb " << k;
}

TEST(RevmodelDnSample, RatesOutsideItsRangeAreIgnored)
{
    RevmodelDnSample r;
    // One hertz outside the range on each side; a refused rate must leave the reported rate and
    // the comb lengths untouched.
    r.setSampleRate(22049);
    EXPECT_EQ(r.sampleRateInUse(), 22050);
    r.setSampleRate(48001);
    EXPECT_EQ(r.sampleRateInUse(), 22050);
    EXPECT_EQ(r.combAt(0, 0).length(), 558);
}

TEST(RevmodelDnSample, PseudoStereoWritesTheTailOfTheAverageToBoth)
{
    platform::ScopedFlushToZero ftz;
    RevmodelDnSample r;
    RevmodelDnSample mono;
    auto left = testsig::guitar(6000, 22050.0f, 1);
    auto right = testsig::guitar(6000, 22050.0f, 9);
    std::vector<float> sum(left.size());
    for (size_t i = 0; i < left.size(); ++i)
        sum[i] = left[i] + right[i];
    std::vector<float> outL(left.size()), outR(left.size()), expected(left.size());
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    r.vDSP_process(in, out, 1, 6000);
    // A second network fed the sum on one input and silence on the other.
    std::vector<float> zeros(6000, 0.0f);
    float* sumIn[2] = {sum.data(), zeros.data()};
    // Both outputs can share one buffer because the network writes equal samples to the two
    // channels.
    float* expOut[2] = {expected.data(), expected.data()};
    mono.vDSP_process(sumIn, expOut, 1, 6000);
    EXPECT_EQ(outL, outR);
    EXPECT_EQ(outL, expected);
    EXPECT_GT(testsig::rms(outL), 0.0);
}

TEST(RevmodelDnSample, SettersFollowTheNetworkLaws)
{
    RevmodelDnSample r;
    EXPECT_FLOAT_EQ(r.inputGain(), 0.015f);
    EXPECT_FLOAT_EQ(r.combFeedback(), 0.84f * 0.28f + 0.7f);
    r.setdampf0(2433.0f);
    // 2 pi x 2433 / 22050 = 0.6933, and exp(-0.6933) is about 0.500.
    EXPECT_NEAR(r.combDamping(), std::exp(-2.0 * M_PI * 2433.0 / 22050.0), 1e-6);
    EXPECT_NEAR(r.combDamping(), 0.500, 1e-3);
    r.setdamp(0.5f);
    // The getter does not hand back the 0.5 just set.
    EXPECT_FLOAT_EQ(r.getdamp(), 1.25f);
    r.setmode(1.0f);
    // With no input gain and unit comb feedback, nothing new enters and the combs keep what they
    // hold.
    EXPECT_EQ(r.inputGain(), 0.0f);
    EXPECT_EQ(r.combFeedback(), 1.0f);
}

} // namespace

/*
 * Pins down a stage that runs each sample through a knee curve twice, once added to the bias and
 * once subtracted from it, and outputs the difference. A capped envelope of the driven input
 * shifts both halves together, so state carries from sample to sample and must be reset before a
 * run can be repeated. The block version is held to a plain scalar loop bit for bit, and the
 * branch-free curve to the branching one.
 */
#include "Common/shapers/NonLinearPushPull.h"

#include "Common/shapers/TubeKnee.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

float one(NonLinearPushPull& s, float x)
{
    float y = 0.0f;
    s.process(&x, &y, 1);
    return y;
}

TEST(NonLinearPushPull, HalvesBendTowardTheLimitsAndSubtract)
{
    // Below the knee of 0.4 the halves are linear, so 0.2 gives 0.2 - (-0.2) = 0.4. At 1.0 each
    // half bends to 0.4 + 0.17 * 0.6 / 0.77 in size, about 0.532, and the output is about 1.065.
    NonLinearPushPull s;
    EXPECT_FLOAT_EQ(one(s, 0.2f), 0.4f);
    const float half = 0.4f + 0.16999999f * 0.6f / (0.6f + 0.16999999f);
    EXPECT_FLOAT_EQ(one(s, 1.0f), 2.0f * half);
    EXPECT_LT(one(s, 1e6f), 2.0f * 0.57f);
}

TEST(NonLinearPushPull, OutputIsOddWhateverTheBias)
{
    struct Setting {
        float fixedBias, attack, gain;
    };
    const Setting settings[] = {{0.0f, 0.0f, -0.8f}, {0.3f, 0.5f, -0.8f}, {-0.25f, 1.0f, 0.6f}, {0.1f, 0.01f, -2.0f}};
    for (const Setting& set : settings) {
        for (float x : {0.05f, 0.7f, 3.0f}) {
            NonLinearPushPull s;
            s.setFixedBias(set.fixedBias);
            s.setDynamicBiasAttack(set.attack);
            s.setDynamicBiasGain(set.gain);
            s.setPreGain(1.5f);
            const float positive = one(s, x);
            // Without the reset the second call would start from the envelope left by the first.
            // From equal envelopes, negating x only swaps the two halves, because the envelope
            // follows the magnitude, so the outputs can be compared exactly.
            s.reset();
            EXPECT_EQ(one(s, -x), -positive) << set.fixedBias << " " << x;
        }
    }
}

TEST(NonLinearPushPull, EnvelopeStopsAtTheBiasLimit)
{
    NonLinearPushPull s;
    EXPECT_EQ(s.biasLimit, 1.3272111f);
    one(s, 10.0f);
    EXPECT_EQ(s.envelope, 0.0f) << "still until an attack is set";
    s.setBiasLimit(0.1f);
    s.setBiasLimit(0.25f);
    // The argument is not stored as it stands: after 0.25 the field holds 1.3272111, the same as
    // at the start. With an attack of 1 the envelope would jump to 10 and is cut to that limit.
    EXPECT_EQ(s.biasLimit, 1.3272111f);
    s.setDynamicBiasAttack(1.0f);
    one(s, 10.0f);
    EXPECT_EQ(s.envelope, 1.3272111f);
    s.reset();
    EXPECT_EQ(s.envelope, 0.0f);
}

TEST(NonLinearPushPull, CurveTypesSetLimitsKneesAndHeadrooms)
{
    NonLinearPushPull s;
    s.setCurveType(1);
    EXPECT_EQ(s.upperLimit, 0.52f);
    EXPECT_EQ(s.lowerLimit, -0.52f);
    EXPECT_EQ(s.upperKnee, 0.4f);
    EXPECT_EQ(s.lowerNumerator, 0.119999975f);
    s.setCurveType(3);
    EXPECT_EQ(s.upperLimit, 0.52f);
    s.setCurveType(0);
    EXPECT_EQ(s.upperLimit, 0.57f);
    EXPECT_EQ(s.upperDenominator, 0.16999999f);
}

// The push-pull stage written sample by sample, branches and all.
std::vector<float> reference(NonLinearPushPull s, const std::vector<float>& in, float& envelope)
{
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const float v = in[i] * s.preGain * s.preGainConst;
        // The envelope moves and is capped before it is used, so a sample already shifts its own
        // bias. From 0 with attack 0.02, a drive of 1 gives 0.02, and a gain of -0.8 makes that a
        // shift of -0.016.
        s.envelope = (std::fabs(v) - s.envelope) * s.dynamicBiasAttack + s.envelope;
        if (s.envelope > s.biasLimit)
            s.envelope = s.biasLimit;
        const float shift = s.envelope * s.dynamicBiasGain;
        // The grouping of these sums has to stay, since float addition in another order can change
        // the last bit and the comparison is by bits.
        const float push = (v + s.fixedBias) + shift;
        const float pull = (s.fixedBias - v) + shift;
        out[i] = (tubeKnee::curve(s, push) - tubeKnee::curve(s, pull)) * s.postGain * s.postGainConst;
    }
    envelope = s.envelope;
    return out;
}

TEST(NonLinearPushPull, BlocksGiveTheSampleBySampleOutputBitForBit)
{
    struct Setting {
        int curve;
        float fixedBias, attack, gain, preGain, limit;
    };
    const Setting settings[] = {{0, 0.0f, 0.02f, -0.8f, 1.0f, 0.25f},
                                {1, 0.3f, 0.5f, -0.8f, 4.0f, 0.1f},
                                {0, -0.25f, 1.0f, 0.6f, 0.3f, 0.25f},
                                {1, 0.1f, 0.001f, -2.0f, 20.0f, 0.5f}};
    std::vector<float> in(300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 1.7f * std::sin(0.05f * static_cast<float>(i)) * std::sin(0.003f * static_cast<float>(i * i));
    in[17] = 0.4f; // exactly on a knee
    in[18] = -0.4f;
    for (const Setting& set : settings) {
        NonLinearPushPull s;
        s.setCurveType(set.curve);
        s.setFixedBias(set.fixedBias);
        s.setDynamicBiasAttack(set.attack);
        s.setDynamicBiasGain(set.gain);
        s.setPreGain(set.preGain);
        s.setPostGain(1.3f);
        s.setBiasLimit(set.limit);
        float expectedEnvelope = 0.0f;
        const std::vector<float> expected = reference(s, in, expectedEnvelope);
        for (int block : {1, 7, 64, 129, 300}) {
            // Each block size starts from a copy whose envelope is still zero. In blocks of 129
            // the 300 samples end with a short one of 42.
            NonLinearPushPull t = s;
            std::vector<float> out(in.size());
            for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
                const int m = std::min(block, static_cast<int>(in.size() - at));
                std::copy_n(in.data() + at, m, out.data() + at);
                t.process(out.data() + at, out.data() + at, m); // in place
            }
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(std::bit_cast<unsigned>(out[i]), std::bit_cast<unsigned>(expected[i]))
                    << "curve " << set.curve << " block " << block << " sample " << i;
            EXPECT_EQ(t.envelope, expectedEnvelope);
        }
    }
}

TEST(TubeKnee, BranchFreeCurveGivesTheCurveForEveryInput)
{
    NonLinearPushPull s;
    s.upperSlope = 0.5f;
    s.lowerSlope = 2.0f;
    s.lowerNumerator = 0.3f;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, -0.0f, 0.4f, -0.4f, std::nextafter(0.4f, 1.0f), std::nextafter(-0.4f, -1.0f),
                             1e-40f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3.4e38f, -3.4e38f,
                             -0.4f - 0.16999999f, 0.4f + 0.16999999f};
    for (float u : special) {
        const float a = tubeKnee::curve(s, u), b = tubeKnee::curveBranchFree(s, u);
        // Two NaNs may differ in their bits, so here it is enough that both are NaN.
        if (std::isnan(a))
            EXPECT_TRUE(std::isnan(b)) << u;
        else
            EXPECT_EQ(std::bit_cast<unsigned>(a), std::bit_cast<unsigned>(b)) << u;
    }
    for (int i = -20000; i <= 20000; ++i) {
        // The signed square i|i| * 1e-6 packs the points closely around zero and still reaches 400
        // at the ends.
        const float u = static_cast<float>(i) * 1e-4f * std::fabs(static_cast<float>(i)) * 1e-2f;
        ASSERT_EQ(std::bit_cast<unsigned>(tubeKnee::curve(s, u)), std::bit_cast<unsigned>(tubeKnee::curveBranchFree(s, u)))
            << u;
    }
}

} // namespace

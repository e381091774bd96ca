/*
 * Pins the push-pull shaper's transfer curve, its bias envelope and the constants each tested
 * curve type loads. Samples go through one(), which processes a single value. The shaper keeps its
 * envelope from one call to the next, so a comparison that needs a clean start calls reset() or
 * builds a new object.
 */
#include "Common/NonLinearPushPull.h"

#include <gtest/gtest.h>

namespace {

float one(NonLinearPushPull& s, float x)
{
    float y = 0.0f;
    s.process(&x, &y, 1);
    return y;
}

TEST(NonLinearPushPull, HalvesBendTowardTheLimitsAndSubtract)
{
    NonLinearPushPull s;
    EXPECT_FLOAT_EQ(one(s, 0.2f), 0.4f);
    // Past the 0.4 knee a half adds 0.17 * 0.6 / (0.6 + 0.17) = 0.132, giving 0.532; subtracting
    // its mirror image doubles that to about 1.065.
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
            // With a non-zero attack, the second sample would otherwise meet the envelope left by
            // the first.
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
    EXPECT_EQ(s.biasLimit, 1.3272111f);
    // At attack 1 a single loud sample lands exactly on the limit.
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

} // namespace

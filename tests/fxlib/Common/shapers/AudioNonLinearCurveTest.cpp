/*
 * Checks polynomial and rational waveshaping curves, mostly one sample at a time. The setters fill
 * one shared set of coefficients, gains, bias and clip limits, and the process methods read what
 * they need from it, so a later setter can overwrite part of an earlier one's work. The scalar
 * forms serve as the reference for the vDSP forms, which also need work buffers sized to the
 * block. The segmented cubic reads tables owned by the caller.
 */
#include "Common/shapers/AudioNonLinearCurve.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Process = void (AudioNonLinearCurve::*)(const float*, float*, unsigned);

float one(AudioNonLinearCurve& c, Process p, float x)
{
    float y = 0.0f;
    (c.*p)(&x, &y, 1);
    return y;
}

// The step 1/16 is exact in binary, so the loop reaches -3, 0 and 3 without rounding, and the
// range goes beyond the clip limits on both sides. Negative zero is added by hand because the loop
// passes through positive zero.
std::vector<float> sweep()
{
    std::vector<float> x;
    for (float v = -3.0f; v <= 3.0f; v += 0.0625f)
        x.push_back(v);
    x.push_back(-0.0f);
    return x;
}

TEST(AudioNonLinearCurve, NewCurveIsSilent)
{
    AudioNonLinearCurve c;
    for (float x : {-2.0f, 0.0f, 0.3f, 5.0f}) {
        EXPECT_EQ(one(c, &AudioNonLinearCurve::poly4BiasProcess, x), 0.0f);
        EXPECT_EQ(one(c, &AudioNonLinearCurve::vDSP_poly4BiasProcess, x), 0.0f);
    }
}

TEST(AudioNonLinearCurve, TubeTablesHoldTheDocumentedCurves)
{
    struct Row {
        const char* name;
        float values[7];
    };
    // The first value is the curve's constant, the next four are the factors of x to x^4, and the
    // last two are the lower and upper clip limits.
    const Row preamp[] = {
        {"12AX7", {0.47988397f, -1.7458496f, -1.4632617f, 0.82414556f, 1.0662631f, -0.61768f, 0.83328f}},
        {"12AT7", {0.4f, -1.5f, -1.2f, 0.884f, 1.066f, -0.6325f, 0.7511f}},
        {"12AU7", {0.35f, -1.3f, -1.1f, 1.8f, 2.166f, -0.4534f, 0.4966f}},
        {"12AY7", {0.3283f, -1.6255f, -1.1569f, 1.414f, 1.5058f, -0.6325f, 0.5811f}},
        {"12BH7", {0.3644f, -2.4161f, -2.0323f, 2.1801f, 2.6783f, -0.55f, 0.615f}},
    };
    // Here the order is two numerator terms, three denominator terms, then the clip limits.
    const Row power[] = {
        {"6V6GT", {0.492f, -2.2f, 1.0f, -0.6479f, 1.662f, -1.0f, 1.0f}},
        {"6G6GB", {0.49206388f, -2.206259f, 1.0f, -0.6478665f, 1.3620616f, -0.60028f, 1.0f}},
        {"EL34", {0.492f, -2.2f, 1.0f, -0.6479f, 1.962f, -1.0f, 1.0f}},
        {"EL84", {0.492f, -2.2f, 1.0f, -0.6479f, 3.162f, -1.0f, 1.0f}},
        {"6550", {-0.2566f, -1.8153f, 1.0f, 0.1939f, 0.9222f, -1.2f, 0.9f}},
        {"KT88", {0.1495f, -1.6134f, 1.0f, -0.1947f, 0.7305f, -1.1f, 1.2f}},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(preampTubeCurves[i].name, preamp[i].name);
        EXPECT_EQ(0, std::memcmp(preampTubeCurves[i].values, preamp[i].values, sizeof preamp[i].values)) << i;
    }
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(powerTubeCurves[i].name, power[i].name);
        EXPECT_EQ(0, std::memcmp(powerTubeCurves[i].values, power[i].values, sizeof power[i].values)) << i;
    }
}

TEST(AudioNonLinearCurve, PreampTubeIsSilentAtItsBiasAndClipsItsInput)
{
    AudioNonLinearCurve c;
    c.poly4SetCurve(0);
    EXPECT_EQ(c.preampTube, &preampTubeCurves[0]);
    EXPECT_EQ(one(c, &AudioNonLinearCurve::poly4BiasProcess, 0.0f), 0.0f);
    const float top = one(c, &AudioNonLinearCurve::poly4BiasProcess, 0.83328f);
    EXPECT_EQ(one(c, &AudioNonLinearCurve::poly4BiasProcess, 1.0f), top);
    EXPECT_EQ(one(c, &AudioNonLinearCurve::poly4BiasProcess, 9.0f), top);
    // An input just under the limit must still differ, or the curve would be clipping too early.
    EXPECT_NE(one(c, &AudioNonLinearCurve::poly4BiasProcess, 0.8f), top);
    EXPECT_EQ(one(c, &AudioNonLinearCurve::poly4BiasProcess, -5.0f),
              one(c, &AudioNonLinearCurve::poly4BiasProcess, -0.61768f));
}

TEST(AudioNonLinearCurve, OffsetFollowsTheBiasOnlyWhenUpdated)
{
    AudioNonLinearCurve c;
    c.poly4SetCurve(0);
    const float* t = preampTubeCurves[0].values;
    c.setBias(0.1f);
    // The offset the move left: the curve at 0.1 minus the curve at 0.
    const double b = 0.1f;
    // For this tube the sum is about -0.1883, which is what a zero input gives until the offset is
    // recomputed.
    const double p = t[1] * b + t[2] * b * b + t[3] * b * b * b + t[4] * b * b * b * b;
    EXPECT_NEAR(one(c, &AudioNonLinearCurve::poly4BiasProcess, 0.0f), p, 1e-6);
    c.poly4UpdateDC();
    EXPECT_NEAR(one(c, &AudioNonLinearCurve::poly4BiasProcess, 0.0f), 0.0f, 1e-7);
    const float c0 = c.c[0];
    // Updating twice must give the same offset: it is derived from the curve afresh, not added to
    // the old value.
    c.poly4UpdateDC();
    EXPECT_NEAR(c.c[0], c0, 1e-7);

    // The target-bias form moves the offset without storing the bias.
    c.poly4UpdateDCtoTargetBias(0.0f);
    EXPECT_EQ(c.bias, 0.1f);
    EXPECT_EQ(c.c[0], 0.0f);
    // The stored bias of 0.1 still acts on the input, so -0.1 lands on 0, where the curve without
    // an offset is 0.
    EXPECT_EQ(one(c, &AudioNonLinearCurve::poly4BiasProcess, -0.1f), 0.0f);
}

TEST(AudioNonLinearCurve, PlainRationalIsOdd)
{
    AudioNonLinearCurve c;
    c.setRational(1.5f, 0.8f, 0.1f, 1.0f, 0.3f, 1.0f, 0.2f, 0.9f);
    // Both zeros are skipped, as -0.0f compares equal to 0 and the constant term breaks the
    // symmetry there.
    for (float x : sweep())
        if (x != 0.0f) {
            EXPECT_EQ(one(c, &AudioNonLinearCurve::rationalProcess, -x), -one(c, &AudioNonLinearCurve::rationalProcess, x));
        }
    // Zero counts as positive: the constant term keeps its sign.
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rationalProcess, 0.0f), 0.1f * 0.8f);
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rationalProcess, -0.0f), 0.1f * 0.8f);

    c.setRational3(1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    // With c1 = 1, c3 = 2, d0 = 1 and d3 = 1, an input of 2 gives 18 / 9 = 2.
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rational3Process, 2.0f), (2.0f + 16.0f) / (1.0f + 8.0f));
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rational3Process, -2.0f), -2.0f);
}

TEST(AudioNonLinearCurve, PowerTubeKeepsItsOffsetAndClipsItsInput)
{
    AudioNonLinearCurve c;
    c.rationalSetCurve(3); // EL84
    EXPECT_EQ(c.powerTube, &powerTubeCurves[3]);
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rationalBiasProcess, 0.0f), 0.492f);
    EXPECT_EQ(one(c, &AudioNonLinearCurve::rationalBiasProcess, 4.0f),
              one(c, &AudioNonLinearCurve::rationalBiasProcess, 1.0f));
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rationalBiasProcess, 1.0f), (0.492f - 2.2f) / (1.0f - 0.6479f + 3.162f));
    // d0 is stored but the constant denominator term is 1.
    c.setRationalBias(1.0f, 2.0f, 0.5f, -1.0f, 1.0f, 0.1f, 1.0f, 7.0f, 0.0f, 0.0f);
    EXPECT_EQ(c.d[0], 7.0f);
    // The bias turns the zero input into 0.5, so the result is 2 * 0.6 = 1.2; dividing by the
    // stored 7 would give about 0.17.
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::rationalBiasProcess, 0.0f), 2.0f * (0.1f + 0.5f));
    // A new curve leaves c2 alone.
    c.c[2] = 0.75f;
    c.rationalSetCurve(0);
    EXPECT_EQ(c.c[2], 0.75f);
}

TEST(AudioNonLinearCurve, CubicPolynomialClipsAroundItsBias)
{
    AudioNonLinearCurve c;
    c.setPoly3Bias(2.0f, 0.5f, 0.1f, -0.5f, 0.5f, 0.0f, 1.0f, 0.0f, -1.0f);
    // Gain and bias come before the clip: 2 * 0.1 + 0.1 = 0.3 passes, while 2 * 3 + 0.1 = 6.1 is
    // held to 0.5.
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::poly3BiasProcess, 0.1f), 0.5f * (0.3f - 0.3f * 0.3f * 0.3f));
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::poly3BiasProcess, 3.0f), 0.5f * (0.5f - 0.125f));
}

TEST(AudioNonLinearCurve, ClearKeepsTheHigherTermsAndTheGains)
{
    AudioNonLinearCurve c;
    c.setRational3(2.0f, 3.0f, 1, 2, 3, 4, 5, 6, 7, 8);
    c.c[4] = 9.0f;
    c.clear();
    EXPECT_EQ(c.c[0] + c.c[1] + c.c[2] + c.d[0] + c.d[1] + c.d[2], 0.0f);
    EXPECT_EQ(c.c[3], 4.0f);
    EXPECT_EQ(c.c[4], 9.0f);
    EXPECT_EQ(c.d[3], 8.0f);
    EXPECT_EQ(c.preGain, 2.0f);
    EXPECT_EQ(c.postGain, 3.0f);
}

TEST(AudioNonLinearCurve, EightSegmentCubicPicksTheSegmentBelowTheInput)
{
    // Segment s is the constant s.
    float table[8][4] = {};
    for (int s = 0; s < 8; ++s)
        table[s][3] = static_cast<float>(s);
    const float points[7] = {-0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f};
    AudioNonLinearCurve c;
    EXPECT_EQ(one(c, &AudioNonLinearCurve::cubic8Process, 0.3f), 0.0f) << "no tables yet";
    c.cubic8Set(&table, &points);
    // An input equal to a point belongs to the segment below it: -0.75 gives 0 and 0.75 gives 6.
    const float inputs[] = {-2.0f, -0.75f, -0.6f, -0.3f, -0.1f, 0.0f, 0.1f, 0.3f, 0.6f, 0.75f, 0.8f, 2.0f};
    const float segments[] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 7};
    for (size_t i = 0; i < std::size(inputs); ++i)
        EXPECT_EQ(one(c, &AudioNonLinearCurve::cubic8Process, inputs[i]), segments[i]) << inputs[i];

    // The table changes after cubic8Set without a second call and the new curve takes effect: the
    // object reads the caller's array, which must therefore outlive its use. The input is held to
    // 1, so 2 gives 0.5 - 1 + 7 = 6.5 and not 9.
    table[7][0] = 0.5f; // 0.5 x^3 + 7 in the top segment
    table[7][2] = -1.0f;
    EXPECT_EQ(one(c, &AudioNonLinearCurve::cubic8Process, 2.0f), one(c, &AudioNonLinearCurve::cubic8Process, 1.0f));
    EXPECT_FLOAT_EQ(one(c, &AudioNonLinearCurve::cubic8Process, 0.9f), 0.5f * 0.729f - 0.9f + 7.0f);
}

TEST(AudioNonLinearCurve, VectorFormsGiveTheScalarCurves)
{
    AudioNonLinearCurve c;
    const auto x = sweep();
    const auto n = static_cast<unsigned>(x.size());
    std::vector<float> a(n), b(n);
    const std::pair<Process, Process> pairs[] = {
        {&AudioNonLinearCurve::rationalProcess, &AudioNonLinearCurve::vDSP_rationalProcess},
        {&AudioNonLinearCurve::rationalBiasProcess, &AudioNonLinearCurve::vDSP_rationalBiasProcess},
        {&AudioNonLinearCurve::poly3BiasProcess, &AudioNonLinearCurve::vDSP_poly3BiasProcess},
        {&AudioNonLinearCurve::poly4BiasProcess, &AudioNonLinearCurve::vDSP_poly4BiasProcess},
    };
    // These setters overwrite parts of one another, which does no harm here because both halves of
    // a pair run on the same final state.
    c.setRational(1.3f, 0.7f, 0.05f, 1.1f, 0.4f, 1.0f, 0.3f, 1.2f);
    c.setPoly4Bias(1.7f, 0.9f, 0.05f, -0.6f, 0.8f, 0.2f, -1.3f, -1.1f, 0.8f, 1.0f);
    c.rationalSetCurve(4);
    for (const auto& [scalar, vector] : pairs) {
        (c.*scalar)(x.data(), a.data(), n);
        // The input is reloaded because the previous pair overwrote b. The comparison below has no
        // tolerance, though == treats -0 and 0 as equal.
        b = x;
        (c.*vector)(b.data(), b.data(), n); // in place
        EXPECT_EQ(a, b);
    }
}

TEST(AudioNonLinearCurve, VectorFormsResizeToTheBlockAndThenAllocateNothing)
{
    AudioNonLinearCurve c;
    c.poly4SetCurve(1);
    std::vector<float> x(64, 0.25f);
    // One call of one form sizes the whole work set, so the other forms find their buffers ready
    // at this length.
    c.vDSP_rationalProcess(x.data(), x.data(), 64);
    for (const AutoBuffer& w : c.work)
        EXPECT_EQ(w.size, 64);
    AllocationScope scope;
    c.vDSP_rationalProcess(x.data(), x.data(), 64);
    c.vDSP_poly4BiasProcess(x.data(), x.data(), 64);
    c.vDSP_poly3BiasProcess(x.data(), x.data(), 64);
    c.vDSP_rationalBiasProcess(x.data(), x.data(), 64);
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace

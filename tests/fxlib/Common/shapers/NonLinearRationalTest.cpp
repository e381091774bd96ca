/*
 * Checks a family of waveshapers that apply pre gains, a fixed bias and an envelope-driven bias,
 * then a curve, then post gains and phase. Expected values come from small formulas written out
 * here or from running equivalent paths against each other. Much of the state outlives a call: the
 * envelope, the overdrive detector, the fed-back output, and the curve and phase that the rational
 * stages overwrite. Cases that must not influence one another therefore get their own object.
 */
#include "Common/shapers/NonLinearRational.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Stage = void (NonLinearRational::*)(const float*, float*, int);

// A call with one sample still advances the envelope and other running state of s, so successive
// calls on one object act as a continuous signal.
float one(NonLinearRational& s, Stage stage, float x)
{
    float y = 0.0f;
    (s.*stage)(&x, &y, 1);
    return y;
}

float one(NonLinearRational& s, float x)
{
    return one(s, &NonLinearRational::process, x);
}

// The bends as documented: knee + h d / (d + h).
float bend(float knee, float h, float u)
{
    // For u above the knee, d / (d + h) climbs towards 1, so the result nears knee + h, which is
    // the limit. Knee 0.2, h 0.3 and u 10 give 0.2 + 0.3 * 9.8 / 10.1, about 0.491.
    const float d = u - knee;
    return knee + h * d / (d + h);
}

// Mirror of bend for u below the lower knee: d is negative, so h - d keeps the divisor positive
// and the result nears knee - h. Knee -0.2, h 0.3 and u -3 give about -0.471.
float lowerBend(float knee, float h, float u)
{
    const float d = u - knee;
    return knee + h * d / (h - d);
}

TEST(NonLinearRational, DefaultCurvePassesBetweenTheKneesAndBendsTowardTheLimits)
{
    NonLinearRational s;
    for (float x : {-0.2f, -0.1f, 0.0f, 0.15f, 0.2f})
        EXPECT_EQ(one(s, x), x);
    EXPECT_FLOAT_EQ(one(s, 10.0f), 0.2f + 0.3f * 9.8f / 10.1f);
    EXPECT_NEAR(one(s, 10.0f), 0.491, 0.001);
    for (float x = 0.25f; x < 1e6f; x *= 1.7f) {
        EXPECT_LT(one(s, x), 0.5f) << x;
        EXPECT_GT(one(s, -x), -0.5f) << x;
    }
}

TEST(NonLinearRational, CurveSettersStoreHeadroomsAndPhase)
{
    NonLinearRational s;
    // The arguments run upper limit, upper knee, lower limit, lower knee, phase. Headrooms are
    // stored as positive distances from knee to limit on both sides.
    s.setCurveInfo(0.5f, 0.4f, -0.5f, -0.4f, -1.0f);
    EXPECT_EQ(s.getPhase(), -1.0f);
    EXPECT_EQ(s.upperNumerator, 0.5f - 0.4f);
    EXPECT_EQ(s.upperDenominator, 0.5f - 0.4f);
    EXPECT_EQ(s.lowerNumerator, 0.5f - 0.4f);
    EXPECT_NEAR(s.upperNumerator, 0.1f, 1e-7);
    EXPECT_EQ(one(s, 0.3f), -0.3f);

    s.setCurveType(1);
    EXPECT_EQ(s.getPhase(), 1.0f);
    EXPECT_EQ(s.upperLimit, 0.5f);
    EXPECT_EQ(s.lowerLimit, -0.6f);
    EXPECT_EQ(s.upperKnee, 0.4f);
    EXPECT_EQ(s.lowerKnee, -0.5f);
    // These literals are what float subtraction leaves of 0.5 - 0.4 and, below, 0.6 - 0.5, so they
    // compare exactly where 0.1f would not.
    EXPECT_EQ(s.upperNumerator, 0.099999994f);
    EXPECT_EQ(s.lowerDenominator, 0.100000024f);
    // Type 7 leaves the curve of type 1 in place.
    s.setCurveType(7);
    EXPECT_EQ(s.lowerKnee, -0.5f);
    s.setCurveType(0);
    EXPECT_EQ(s.upperKnee, 0.2f);
    EXPECT_EQ(s.lowerNumerator, 0.3f);
}

TEST(NonLinearRational, GainsAndPhaseScaleTheOutput)
{
    NonLinearRational s;
    s.setPreGain(2.0f);
    s.setPreGainConst(0.5f);
    s.setPostGain(3.0f);
    s.setPostGainConst(0.25f);
    s.setFixedBias(0.05f);
    // The pre gains cancel to 1 and the post gains multiply to 0.75. The bias is added before the
    // post gains, and 0.15 is still under the knee of 0.2, so the result is 0.15 * 0.75 = 0.1125.
    EXPECT_FLOAT_EQ(one(s, 0.1f), (0.1f + 0.05f) * 0.75f);
    EXPECT_EQ(s.getFixedBias(), 0.05f);
}

TEST(NonLinearRational, EnvelopeFollowsWithItsAttack)
{
    NonLinearRational frozen;
    frozen.setDynamicBiasGain(1.0f);
    EXPECT_EQ(one(frozen, 0.1f), 0.1f);
    EXPECT_EQ(frozen.envelope, 0.0f);

    // Attack 1 makes the envelope equal the magnitude of the current sample, and the bias uses it
    // at once: -0.05 gets +0.05 and cancels to 0, while 0.08 doubles to 0.16. Both sums stay under
    // the knee, so no bending hides them.
    NonLinearRational instant;
    instant.setDynamicBiasGain(1.0f);
    instant.setDynamicBiasAttack(1.0f);
    EXPECT_FLOAT_EQ(one(instant, -0.05f), 0.05f - 0.05f);
    EXPECT_EQ(instant.envelope, 0.05f);
    EXPECT_FLOAT_EQ(one(instant, 0.08f), 0.08f + 0.08f);
    instant.reset();
    EXPECT_EQ(instant.envelope, 0.0f);
}

TEST(NonLinearRational, SecondOrderClipperApproachesEachLimit)
{
    NonLinearRational s;
    s.setCurveType(1); // limits 0.5 and -0.6
    EXPECT_EQ(one(s, &NonLinearRational::process_2nd_order, 0.0f), 0.0f);
    EXPECT_NEAR(one(s, &NonLinearRational::process_2nd_order, 1e4f), 0.5f, 1e-4);
    EXPECT_NEAR(one(s, &NonLinearRational::process_2nd_order, -1e4f), -0.6f, 1e-4);
    // Near zero this clipper passes about half the input, unlike the knee curve, which has a slope
    // of 1 there.
    EXPECT_NEAR(one(s, &NonLinearRational::process_2nd_order, 1e-4f), 0.5e-4f, 1e-8);
}

TEST(NonLinearRational, DetectorNarrowsTheKneesAsTheDriveRises)
{
    NonLinearRational s;
    s.setOverDriveDetectorAttack(1.0f);
    s.setOverDriveDetectorRelease(1.0f);
    s.setDynamicClippingAttack(1.0f);
    s.setDynamicClippingRelease(1.0f);
    // The input lies 1.5 past the upper limit of 0.5, and the clipping amount is a tenth of that,
    // 0.15. The same sample already sees the knee lowered to 0.17. The limit stays, so the
    // headroom widens to 0.33 and the output is about 0.450.
    float x = 2.0f, y = 0.0f, level = 0.0f;
    s.process_with_dynamic_coef(&x, &y, &level, 1);
    EXPECT_FLOAT_EQ(level, 1.5f);
    EXPECT_FLOAT_EQ(s.dynamicClipping, 0.15f);
    const float knee = 0.2f - 0.2f * 0.15f;
    EXPECT_FLOAT_EQ(y, bend(knee, 0.5f - knee, 2.0f));

    // Back inside the limits with instant release: the detector falls to 0.
    x = 0.1f;
    s.process_with_overdrive_detector(&x, &y, &level, 1);
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(s.dynamicClipping, 0.0f);
    EXPECT_EQ(y, 0.1f);

    // Detector over the lower limit, shaping with the fixed knees.
    x = -3.0f;
    // The level is the distance past the lower limit, 3.0 - 0.5 = 2.5. This mode keeps the
    // detector running, but the knee used for shaping stays at -0.2.
    s.process_with_overdrive_detector(&x, &y, &level, 1);
    EXPECT_FLOAT_EQ(level, 2.5f);
    EXPECT_FLOAT_EQ(y, lowerBend(-0.2f, 0.3f, -3.0f));
    s.reset();
    EXPECT_EQ(s.overdriveLevel, 0.0f);
    EXPECT_EQ(s.dynamicClipping, 0.0f);
}

TEST(NonLinearRational, DetectorStaysStillUntilItsCoefficientsAreSet)
{
    NonLinearRational s;
    // Starting level at -1 shows that it is written even while the detector rests at 0. An input
    // of 5.0 is far past the limit, so only the unset coefficients keep the detector still.
    float x = 5.0f, y = 0.0f, level = -1.0f;
    s.process_with_dynamic_coef(&x, &y, &level, 1);
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(s.dynamicClipping, 0.0f);
    EXPECT_EQ(y, one(s, 5.0f));
}

TEST(NonLinearRational, ControlSignalNarrowsTheUpperKneeAndLimit)
{
    NonLinearRational s;
    s.setDynamicClippingAttack(1.0f);
    s.setDynamicClippingRelease(1.0f);
    s.setFixedBias(0.3f); // not read by this mode
    const float x[2] = {1.0f, -1.0f};
    const float control[2] = {2.0f, 2.0f}; // clamped to 1
    float y[2];
    s.process_with_control_signal(x, y, control, 2);
    // Full control pulls the knee down to 0.2 - 0.198 = 0.002 and the limit to 0.5 - 0.375 =
    // 0.125. That leaves a headroom of 0.123, so an input of 1.0 comes out near 0.112.
    const float knee = 0.2f - 0.99f * 1.0f * 0.2f;
    const float limit = 0.5f - 0.75f * 1.0f * 0.5f;
    EXPECT_FLOAT_EQ(y[0], bend(knee, limit - knee, 1.0f));
    EXPECT_FLOAT_EQ(y[1], lowerBend(-0.2f, 0.3f, -1.0f)); // the lower side is static
    EXPECT_EQ(s.dynamicClipping, 1.0f);
}

struct StagePoint {
    Stage stage;
    float in;
    float expected;
};

TEST(NonLinearRational, StagedClippersFollowTheirCurves)
{
    const float k1 = 0.39999998f; // headroom of the first stage
    // A tail is a straight line added to the bend. For the first stage of algorithm 3 at 2.0, the
    // bend gives 0.911, the tail adds (2 - 1) * 0.045, and the phase turns 0.956 negative. In the
    // second stage the lower tail begins at -1.6, so -2.0 lies 0.4 into it. The third stages use
    // the stored phase, which is 1 on a new object.
    const StagePoint points[] = {
        // First stage of algorithm 3: inverted knee curve with 0.045 tails.
        {&NonLinearRational::process_tessar_ds_1st_stage_algo3, 0.5f, -0.5f},
        {&NonLinearRational::process_tessar_ds_1st_stage_algo3, 0.8f, -bend(0.6f, k1, 0.8f)},
        {&NonLinearRational::process_tessar_ds_1st_stage_algo3, 2.0f, -(0.6f + k1 * 1.4f / (1.4f + k1) + 0.045f)},
        {&NonLinearRational::process_tessar_ds_1st_stage_algo3, -2.0f, -(lowerBend(-0.6f, k1, -2.0f) - 0.045f)},
        // Second stage of algorithm 3.
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo3, 0.1f, -0.1f},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo3, 0.5f, -bend(0.2f, 0.7f, 0.5f)},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo3, 2.0f, -(bend(0.2f, 0.7f, 2.0f) + 0.035f)},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo3, -1.0f, -lowerBend(-0.5f, 0.95000005f, -1.0f)},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo3, -2.0f,
         -(lowerBend(-0.5f, 0.95000005f, -2.0f) - 0.4f * 0.035f)},
        // Second stage of algorithm 6: knee 0.88, input raised by 0.2.
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo6, 0.0f, -0.2f},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo6, 0.75f, -bend(0.88f, 0.01999998f, 0.95f)},
        // Third stages: odd polynomials, not inverted.
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo3, 0.25f, (3.09375f - 2.59375f * 0.25f) * 0.25f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo3, -0.25f, -(3.09375f - 2.59375f * 0.25f) * 0.25f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo3, 0.75f, ((0.3984375f * 0.25f - 0.796875f) * 0.25f + 0.5f) * 0.25f + 0.9f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo3, 5.0f, 1.0f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo5, 3.0f, 1.05f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo7, 0.5f, 0.8984375f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo7, 1.0f, 0.99902344f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo7, 3.0f, 0.99902344f + 0.05f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo8, 2.0f, 1.0005859f + 1.5f * 0.2f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo8, 0.25f, (3.09375f - 2.59375f * 0.25f) * 0.25f},
        // Algorithm 4: tube polynomials of 3u.
        {&NonLinearRational::process_tessar_ds_1st_stage_algo4, 0.0f, 0.1392f},
        {&NonLinearRational::process_tessar_ds_1st_stage_algo4, 0.2f, float(0.7137 * 0.6f + 0.1038 * 0.6f * 0.6f + 0.1392)},
        {&NonLinearRational::process_tessar_ds_1st_stage_algo4, 1.0f, float((3.0 - 1.1667) * 0.03 + 1.0)},
        {&NonLinearRational::process_tessar_ds_1st_stage_algo4, -1.0f, float((-3.0 + 2.6667) * 0.03 - 1.0)},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo4, 1.0f, 1.3f},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo4, -1.0f / 6.0f, -0.8232421875f},
        {&NonLinearRational::process_tessar_ds_3rd_stage_algo4, 1.0f / 12.0f, (3.09375f - 2.59375f * 0.25f) * 0.25f},
    };
    for (const StagePoint& p : points) {
        // Each point needs a new object, because the rational stages leave an inverted phase
        // behind that would flip the sign of a third stage run after them.
        NonLinearRational s;
        EXPECT_NEAR(one(s, p.stage, p.in), p.expected, 2e-7) << "input " << p.in;
    }
}

TEST(NonLinearRational, RationalStagesRewriteTheCurveOnEveryCall)
{
    NonLinearRational s;
    // A count of 0 with null buffers still installs the curve and phase, so the settings can be
    // inspected without any audio.
    s.process_tessar_ds_1st_stage_algo3(nullptr, nullptr, 0);
    EXPECT_EQ(s.getPhase(), -1.0f);
    EXPECT_EQ(s.upperKnee, 0.6f);
    EXPECT_EQ(s.lowerKnee, -0.6f);
    EXPECT_EQ(s.upperLimit, 1.0f);
    // The inverted phase stays for a later plain call.
    EXPECT_EQ(one(s, 0.5f), -0.5f);
    // The second stage replaces the knees and limits but leaves the phase at -1. That is why the
    // third stage below gives -1.0 for an input that yields 1.0 on a new object.
    s.process_tessar_ds_2nd_stage_algo3(nullptr, nullptr, 0);
    EXPECT_EQ(s.upperKnee, 0.2f);
    EXPECT_EQ(s.lowerLimit, -1.45f);
    // The polynomial stages read the stored phase and leave the curve alone.
    EXPECT_EQ(one(s, &NonLinearRational::process_tessar_ds_3rd_stage_algo3, 5.0f), -1.0f);
    EXPECT_EQ(s.upperKnee, 0.2f);
}

TEST(NonLinearRational, IdenticalStagesOfTheFamilyAgree)
{
    std::vector<float> x(200);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 3.0f * std::sin(0.05f * static_cast<float>(i)) * static_cast<float>(i) / 100.0f;
    auto run = [&](Stage stage) {
        // Every run gets a new object with the same moving bias, so the envelope path is compared
        // along with the curve. The sweep grows to nearly 6 and so covers the tails too.
        NonLinearRational s;
        s.setDynamicBiasAttack(0.01f);
        s.setDynamicBiasGain(-0.3f);
        std::vector<float> y(x.size());
        (s.*stage)(x.data(), y.data(), static_cast<int>(x.size()));
        return y;
    };
    using N = NonLinearRational;
    // Rows have four slots, and shorter groups repeat a stage to fill them, since an empty slot
    // would be a null member pointer that must not be called.
    const Stage groups[][4] = {
        {&N::process_tessar_ds_1st_stage_algo3, &N::process_tessar_ds_1st_stage_algo6,
         &N::process_tessar_ds_1st_stage_algo7, &N::process_tessar_ds_1st_stage_algo8},
        {&N::process_tessar_ds_2nd_stage_algo3, &N::process_tessar_ds_2nd_stage_algo7,
         &N::process_tessar_ds_2nd_stage_algo8, &N::process_tessar_ds_2nd_stage_algo8},
        {&N::process_tessar_ds_3rd_stage_algo5, &N::process_tessar_ds_3rd_stage_algo6,
         &N::process_tessar_ds_3rd_stage_algo6, &N::process_tessar_ds_3rd_stage_algo6},
    };
    for (const auto& group : groups)
        for (Stage other : group)
            EXPECT_EQ(run(group[0]), run(other));
}

TEST(NonLinearRational, AlgorithmFiveFeedsBackItsPreviousOutput)
{
    NonLinearRational s;
    const float x[2] = {0.3f, 0.3f};
    float y[2];
    // A fifth of the previous output is taken off the input: 0.3 passes first, then 0.3 - 0.2 *
    // 0.3 = 0.24 follows. The value kept is the one before the phase turns it, as the negated one
    // would give 0.36. The expected sum is formed in double and rounded once, which matters
    // because the comparison is exact.
    s.process_tessar_ds_1st_stage_algo5(x, y, 2);
    EXPECT_EQ(y[0], -0.3f);
    EXPECT_EQ(s.previousOutput, static_cast<float>(double(0.3f) - 0.2 * double(0.3f)));
    EXPECT_EQ(y[1], -static_cast<float>(double(0.3f) - 0.2 * double(0.3f)));
    s.reset();
    EXPECT_EQ(s.previousOutput, 0.0f);
}

TEST(NonLinearRational, SeparableOperationsAreTheFrontEndThenTheShaping)
{
    // The block operation against its two halves run apart, with every
    // setting away from neutral, over a sweep through the knees and tails.
    std::vector<float> x(700);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 2.4f * std::sin(0.013f * static_cast<float>(i)) * static_cast<float>(i) / 300.0f;
    auto configured = [] {
        NonLinearRational s;
        s.setCurveInfo(0.55f, 0.2f, -1.45f, -0.28f, -1.0f);
        s.setPreGain(1.7f);
        s.setPreGainConst(1.3f);
        s.setPostGain(0.8f);
        s.setPostGainConst(1.1f);
        s.setFixedBias(0.03f);
        s.setDynamicBiasGain(-0.3f);
        s.setDynamicBiasAttack(0.01f);
        return s;
    };
    auto split = [&](NonLinearRational& s, auto shape) {
        // The front end covers the whole buffer before any shaping, which can match the combined
        // operation only while shaping feeds nothing back into it. keep has to follow the loop,
        // since f carries the running envelope that is later compared on the object.
        std::vector<float> y = x;
        NonLinearRational::FrontEnd f = s.frontEnd();
        for (float& v : y)
            v = f(v);
        s.keep(f);
        shape(y);
        return y;
    };

    NonLinearRational whole = configured(), halves = configured();
    std::vector<float> y(x.size());
    whole.process(x.data(), y.data(), static_cast<int>(x.size()));
    EXPECT_EQ(split(halves, [&](std::vector<float>& v) { halves.shapeKnee(v.data(), static_cast<int>(v.size())); }),
              y);
    EXPECT_EQ(halves.envelope, whole.envelope);

    using N = NonLinearRational;
    // Rows start at algorithm 3, hence the index algorithm - 3. Columns end at the third stage,
    // and stage 3 of the loop below uses that column again through std::min.
    const Stage staged[6][3] = {
        {&N::process_tessar_ds_1st_stage_algo3, &N::process_tessar_ds_2nd_stage_algo3,
         &N::process_tessar_ds_3rd_stage_algo3},
        {&N::process_tessar_ds_1st_stage_algo4, &N::process_tessar_ds_2nd_stage_algo4,
         &N::process_tessar_ds_3rd_stage_algo4},
        {&N::process_tessar_ds_1st_stage_algo5, &N::process_tessar_ds_2nd_stage_algo5,
         &N::process_tessar_ds_3rd_stage_algo5},
        {&N::process_tessar_ds_1st_stage_algo6, &N::process_tessar_ds_2nd_stage_algo6,
         &N::process_tessar_ds_3rd_stage_algo6},
        {&N::process_tessar_ds_1st_stage_algo7, &N::process_tessar_ds_2nd_stage_algo7,
         &N::process_tessar_ds_3rd_stage_algo7},
        {&N::process_tessar_ds_1st_stage_algo8, &N::process_tessar_ds_2nd_stage_algo8,
         &N::process_tessar_ds_3rd_stage_algo8},
    };
    for (int algorithm = 3; algorithm <= 8; ++algorithm) {
        for (int stage = 0; stage < 4; ++stage) {
            const bool separable = N::stagedIsSeparable(algorithm, stage);
            // Algorithm 4's first two stages and algorithm 5's feedback stages are not.
            EXPECT_EQ(separable, !((algorithm == 4 || algorithm == 5) && stage < 2)) << algorithm << " " << stage;
            if (!separable)
                continue;
            NonLinearRational w = configured(), h = configured();
            (w.*staged[algorithm - 3][std::min(stage, 2)])(x.data(), y.data(), static_cast<int>(x.size()));
            EXPECT_EQ(split(h, [&](std::vector<float>& v) {
                          h.shapeStaged(algorithm, stage, v.data(), static_cast<int>(v.size()));
                      }),
                      y)
                << algorithm << " " << stage;
            EXPECT_EQ(h.envelope, w.envelope);
            // shapeStaged has to leave the same knees, limits and phase as the combined stage,
            // because a later plain call would shape with them.
            EXPECT_EQ(h.upperKnee, w.upperKnee);
            EXPECT_EQ(h.lowerLimit, w.lowerLimit);
            EXPECT_EQ(h.getPhase(), w.getPhase());
        }
    }
}

TEST(NonLinearRational, RationalStagesCompareWithTheirTailsInDouble)
{
    // The documented curve: the bends up to the tails (compared in double),
    // beyond them the bends continue with the tail slope, in double.
    struct Curve {
        Stage stage;
        float upperKnee, lowerKnee, upperHeadroom, lowerHeadroom;
        double upperTail, lowerTail, slope;
    };
    const Curve curves[] = {
        {&NonLinearRational::process_tessar_ds_1st_stage_algo3, 0.6f, -0.6f, 0.39999998f, 0.39999998f, 1.0, -1.0,
         0.045},
        {&NonLinearRational::process_tessar_ds_2nd_stage_algo3, 0.2f, -0.5f, 0.7f, 0.95000005f, 1.0, -1.6, 0.035},
    };
    for (const Curve& c : curves) {
        // u is compared with the knees in float but with the tails in double. -1.6 has no exact
        // float, and the nearest one lies just below it, so it already falls on the tail. The tail
        // sum is also formed in double and rounded once at the end.
        auto documented = [&](float u) {
            const double ud = u;
            const float upper = bend(c.upperKnee, c.upperHeadroom, u);
            const float lower = lowerBend(c.lowerKnee, c.lowerHeadroom, u);
            float y = u;
            if (u > c.upperKnee && ud < c.upperTail)
                y = upper;
            else if (ud > c.lowerTail && u < c.lowerKnee)
                y = lower;
            else if (ud >= c.upperTail)
                y = static_cast<float>(double(upper) + (ud - c.upperTail) * c.slope);
            else if (ud <= c.lowerTail)
                y = static_cast<float>(double(lower) + (ud - c.lowerTail) * c.slope);
            return -y;
        };
        // A few floats either side of each knee and tail, and a sweep.
        std::vector<float> inputs;
        for (const double edge : {double(c.upperKnee), double(c.lowerKnee), c.upperTail, c.lowerTail}) {
            float v = static_cast<float>(edge);
            // Six floats down, then twelve collected going up, give six below the edge, the edge
            // itself and five above it, where a wrong comparison would pick another branch.
            for (int k = 0; k < 6; ++k)
                v = std::nextafter(v, -10.0f);
            for (int k = 0; k < 12; ++k, v = std::nextafter(v, 10.0f))
                inputs.push_back(v);
        }
        for (float v = -3.0f; v <= 3.0f; v += 0.0371f)
            inputs.push_back(v);
        NonLinearRational s;
        std::vector<float> out(inputs.size());
        (s.*c.stage)(inputs.data(), out.data(), static_cast<int>(inputs.size()));
        for (size_t i = 0; i < inputs.size(); ++i)
            ASSERT_EQ(out[i], documented(inputs[i])) << "input " << inputs[i];
    }
}

} // namespace

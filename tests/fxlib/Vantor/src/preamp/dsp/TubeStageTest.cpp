/*
 * Checks one tube stage by itself: its waveshapers, its fuzz modes, the limits of its setters, and
 * the bias and sag that move while it runs. Some tests call a shaper directly; others go through
 * process, which adds gains, bias and sag around the shaper chosen by type. The two routes are
 * compared to show what process adds. Bias glides per sample, whereas sag takes one step per call,
 * so how often process is called matters as well as how many samples it gets.
 */
#include "Vantor/src/preamp/dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qv::vantor::dsp;

float shape(TubeStage& stage, TubeType type, float x)
{
    // The value goes through the whole process path, so it equals the bare curve only while gains,
    // bias and sag are at their neutral starting values.
    stage.setType(type);
    float y = 0.0f;
    stage.process(&x, &y, 1);
    return y;
}

std::vector<float> sweep(float from, float to, int n)
{
    // Both ends are included, which is why the step divides by n - 1; n must be at least 2.
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1);
    return v;
}

TEST(VantorTubeStage, ShapersGiveTheirDocumentedValues)
{
    struct Row {
        TubeType type;
        float x, y;
    };
    // The soft triode is x / (1 + 0.16 |x|), so 1 gives 1 / 1.16 = 0.86207. The asymmetric triode
    // does not pass through zero: silence comes out as -0.406101, a constant offset that later
    // stages have to deal with.
    const Row rows[] = {
        {TRIODE_SOFT, 1.0f, 0.86207f},      {TRIODE_SOFT, 0.0f, 0.0f},         {TRIODE_ASYM, 0.0f, -0.406101f},
        {TRIODE_ASYM, -1.0f, -1.0f},        {TRIODE_ASYM, -2.0f, -1.0f},       {TRIODE_ASYM, 2.0f, 1.0f},
        {static_cast<TubeType>(9), 1.0f, 0.86207f}, // unknown types shape as the soft triode
        {COLD_CLIP_ULTRA, 1.0f, 1.0f / (0.1f * 1.02f + 1.0f)},
        {TRIODE_CASCADE, 0.0f, 0.0f},       {TRIODE_CASCADE_ASYM, 0.0f, 0.0f}, {DIODE_SHARP_CLIP, 0.0f, 0.0f},
    };
    TubeStage stage;
    for (const Row& r : rows)
        EXPECT_NEAR(shape(stage, r.type, r.x), r.y, 2e-6f) << r.type << " at " << r.x;
}

TEST(VantorTubeStage, AsymmetricTriodePiecesMeet)
{
    TubeStage stage;
    // These are the inputs where the curve changes from one formula to the next. Each is compared
    // with the next float above it, since a jump at a joint would be heard as added harshness.
    for (float joint : {-1.0f, -0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(shape(stage, TRIODE_ASYM, joint), shape(stage, TRIODE_ASYM, std::nextafter(joint, 2.0f)), 2e-4f) << joint;
}

TEST(VantorTubeStage, ClippersStayWithinTheirLimits)
{
    // Steps of 0.01 far beyond normal drive, so the flat ends of the curves are covered as well as
    // the bend.
    const auto x = sweep(-100.0f, 100.0f, 20001);
    std::vector<float> y(x.size());
    TubeStage stage;
    stage.processDiodeSharpClip(x.data(), y.data(), static_cast<int>(x.size()));
    for (float v : y)
        ASSERT_LE(std::fabs(v), 0.93f);
    stage.setFuzzMode(VintageDriveIn);
    stage.setFuzzCeiling(0.65f);
    stage.processFuzzCore(x.data(), y.data(), static_cast<int>(x.size()));
    for (float v : y)
        ASSERT_LE(std::fabs(v), 0.65f);
    for (auto type : {TRIODE_CASCADE, TRIODE_CASCADE_ASYM, COLD_CLIP_ULTRA}) {
        stage.setType(type);
        stage.process(x.data(), y.data(), static_cast<int>(x.size()));
        for (float v : y)
            ASSERT_LE(std::fabs(v), 1.2f) << type;
    }
}

TEST(VantorTubeStage, VintageFuzzScalesQuietInputBySquaredLevel)
{
    TubeStage stage;
    stage.setFuzzMode(Vintage);
    stage.setFuzzKnee(0.15f);
    stage.setFuzzCeiling(0.88f);
    // Half the knee: the output is the input times (0.075 / 0.15)^2 = 0.25, giving 0.01875.
    const float x = 0.075f;
    float y = 0.0f;
    stage.processFuzzCore(&x, &y, 1);
    EXPECT_FLOAT_EQ(y, 0.075f * 0.25f);
}

// With the ceiling on the knee the modern mode's blend would divide by zero;
// it switches at the knee instead.
TEST(VantorTubeStage, ModernFuzzWithCeilingOnTheKneeStaysFinite)
{
    TubeStage stage;
    stage.setFuzzMode(Modern);
    stage.setFuzzKnee(0.2f);
    stage.setFuzzCeiling(0.2f);
    // Steps of 0.001 put several samples close to the knee on both sides of zero, where the switch
    // happens.
    const auto x = sweep(-3.0f, 3.0f, 6001);
    std::vector<float> y(x.size());
    stage.processFuzzCore(x.data(), y.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(std::isfinite(y[i])) << x[i];
        ASSERT_LE(std::fabs(y[i]), 0.2f);
    }
    const float quiet = 0.1f;
    float out = 0.0f;
    stage.processFuzzCore(&quiet, &out, 1);
    EXPECT_FLOAT_EQ(out, 0.1f); // below the knee the input passes
}

TEST(VantorTubeStage, HardEdgeFuzzAveragesWithThePreviousSample)
{
    TubeStage stage;
    stage.setFuzzMode(HardEdge);
    stage.setFuzzKnee(0.05f);
    stage.setFuzzCeiling(2.0f);
    const float x[2] = {0.5f, 0.5f};
    float y[2];
    stage.processFuzzCore(x, y, 2);
    // The soft cubic x - 0.33 x^3 gives 0.45875 for 0.5. The first output averages it with a
    // remembered 0 and is half of it; the second averages two equal values and is the full figure.
    const float c = 0.5f - 0.33f * 0.125f;
    EXPECT_FLOAT_EQ(y[0], c / 2.0f);
    EXPECT_FLOAT_EQ(y[1], c);
    // Clears the remembered sample, so the next output is halved again as on a new stage.
    stage.resetState();
    stage.processFuzzCore(x, y, 1);
    EXPECT_FLOAT_EQ(y[0], c / 2.0f);
}

TEST(VantorTubeStage, SettersKeepTheirLimits)
{
    TubeStage stage;
    EXPECT_EQ(stage.fuzzMode(), Modern);
    EXPECT_EQ(stage.fuzzKnee(), 0.15f);
    EXPECT_EQ(stage.fuzzCeiling(), 0.88f);
    // Values out of range are moved to the nearest limit, not refused: sag 0.2 to 1, mode 0 to 3,
    // knee 0.05 to 0.3, ceiling 0.1 to 2, and bias no lower than -1.
    stage.setSagTarget(0.0f);
    EXPECT_EQ(stage.sagTarget(), 0.2f);
    stage.setSagTarget(3.0f);
    EXPECT_EQ(stage.sagTarget(), 1.0f);
    stage.setFuzzMode(7);
    EXPECT_EQ(stage.fuzzMode(), 3);
    stage.setFuzzMode(-1);
    EXPECT_EQ(stage.fuzzMode(), 0);
    stage.setFuzzKnee(1.0f);
    EXPECT_EQ(stage.fuzzKnee(), 0.3f);
    stage.setFuzzKnee(0.0f);
    EXPECT_EQ(stage.fuzzKnee(), 0.05f);
    stage.setFuzzCeiling(5.0f);
    EXPECT_EQ(stage.fuzzCeiling(), 2.0f);
    stage.setFuzzCeiling(0.0f);
    EXPECT_EQ(stage.fuzzCeiling(), 0.1f);
    stage.setBiasTarget(-4.0f);
    EXPECT_EQ(stage.biasTarget(), -1.0f);
}

TEST(VantorTubeStage, BiasGlidesWithATimeConstantOfAThousandSamples)
{
    // The glide must not depend on how the samples are divided. A split of 1000 makes the second
    // call an empty one. After 1000 samples, 1 - 0.999^1000 = 0.632 of the way is covered, so a
    // target of 0.5 has reached 0.316.
    for (int split : {1000, 7, 333}) {
        TubeStage stage;
        stage.setPreGain(0.0f);
        stage.setType(TRIODE_ASYM);
        stage.setBiasTarget(0.5f);
        std::vector<float> in(1000, 0.0f), out(1000);
        stage.process(in.data(), out.data(), split);
        stage.process(in.data(), out.data(), 1000 - split);
        EXPECT_NEAR(stage.currentBias(), 0.5f * (1.0f - std::pow(0.999f, 1000.0f)), 1e-5f) << split;
        EXPECT_NEAR(stage.currentBias(), 0.316f, 5e-4f);
    }
    // Sample by sample the glide is the recursion bias += (target - bias) * 0.001.
    TubeStage stage;
    stage.setPreGain(0.0f);
    stage.setBiasTarget(-0.8f);
    std::vector<float> in(37, 0.0f), out(37);
    stage.process(in.data(), out.data(), 37);
    float bias = 0.0f;
    for (int i = 0; i < 37; ++i) {
        // The bias moves before its sample is shaped, so the first output already holds a
        // thousandth of the target, -0.0008. With silent input the stage puts out the shaped bias
        // itself.
        bias += (-0.8f - bias) * 0.001f;
        EXPECT_NEAR(out[static_cast<size_t>(i)], bias / (1.0f + 0.16f * std::fabs(bias)), 1e-6f);
    }
}

TEST(VantorTubeStage, SetBiasAddsAtOnceAndPostGainAndSagScale)
{
    TubeStage stage;
    stage.setBias(0.2f);
    const auto x = sweep(-1.0f, 1.0f, 41);
    std::vector<float> y(x.size()), shifted(x.size()), expected(x.size());
    stage.process(x.data(), y.data(), 41);
    for (size_t i = 0; i < x.size(); ++i)
        shifted[i] = x[i] + 0.2f;
    // The bare shaper on input shifted by hand. Exact equality shows that the bias is there from
    // the first sample, with no glide, and that gains and sag start at exactly 1.
    stage.processTriodeSoft(shifted.data(), expected.data(), 41);
    EXPECT_EQ(y, expected);

    stage.setPostGain(2.0f);
    stage.setSagTarget(0.5f);
    stage.process(x.data(), y.data(), 41);
    // Each call moves the sag three tenths of the way to its target before scaling: 0.7 * 1 + 0.3
    // * 0.5 = 0.85. Samples in the same block share that value.
    const float sag = 0.7f + 0.3f * 0.5f;
    EXPECT_FLOAT_EQ(stage.sag(), sag);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ(y[i], expected[i] * 2.0f * sag);
}

TEST(VantorTubeStage, EmptyBlockStillMovesTheSag)
{
    TubeStage stage;
    stage.setSagTarget(0.5f);
    float untouched = 3.0f;
    stage.process(&untouched, &untouched, 0);
    EXPECT_EQ(untouched, 3.0f);
    EXPECT_FLOAT_EQ(stage.sag(), 0.85f);
    stage.resetState();
    // The reset returns the sag itself to 1 but keeps the target, so the next call starts moving
    // towards 0.5 again.
    EXPECT_EQ(stage.sag(), 1.0f);
    EXPECT_EQ(stage.sagTarget(), 0.5f);
}

} // namespace

// The shared curves: their documented points, integrals that are the
// curves' integrals, the guard against the rational curve's pole, and the
// averaging stage's independence from how the stream is cut.
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The integral's slope is the curve (central differences in double).
template <class Curve>
void expectIntegralOfCurve(const Curve& c, std::initializer_list<float> points)
{
    for (float x : points) {
        // The step grows with the point because the integral's rounding error grows too: at x =
        // -400 the second term alone gives 0.4. The scale term keeps the step above zero at x = 0.
        const float h = 1e-2f * c.scale() + 1e-3f * std::fabs(x);
        const double slope = (static_cast<double>(c.integral(x + h)) - c.integral(x - h)) / (2.0 * h);
        // The tolerance is absolute for small curve values and becomes relative for large ones.
        EXPECT_NEAR(slope, c.value(x), 2e-3 * (1.0 + std::fabs(c.value(x)))) << "at " << x;
    }
}

TEST(DriveCurves, KneeCurvesPassTheirDocumentedPoints)
{
    const KneeCurve ts9{0.12f, 1.0f, 1.0f, 1.0f};
    // Above the knee at 0.12 the excess 9.88 is divided by 1 + 9.88, giving about 1.0281. The next
    // check expects the same size with the sign turned, and below the knee 0.1 comes back exactly.
    EXPECT_NEAR(ts9(10.0f), 0.12f + 9.88f / 10.88f, 1e-6f);
    EXPECT_NEAR(ts9(-10.0f), -1.0281f, 1e-4f);
    EXPECT_EQ(ts9(0.1f), 0.1f);
    EXPECT_EQ(kFamilyKnee(0.5f), 0.5f);
    // The divisor is 1 + 5 * 9.1 = 46.5. For a huge input the added part therefore tends to
    // 0.70794576 / 5, which puts the ceiling at 1.0415892.
    EXPECT_NEAR(kFamilyKnee(10.0f), 0.9f + 0.70794576f * 9.1f / 46.5f, 1e-6f);
    EXPECT_NEAR(kFamilyKnee(1e9f), 1.0415892f, 1e-6f);
    // The input is scaled to 0.561, still below the knee at 0.9, so the curve leaves it alone and
    // the result is just the product of the two gains and 0.05.
    EXPECT_NEAR(kFamilyKnee(11.220183f * 0.05f) * 0.07943282f, 0.04456f, 1e-5f);
    expectIntegralOfCurve(ts9, {-30.0f, -1.0f, -0.1f, 0.05f, 0.5f, 3.0f, 200.0f});
    expectIntegralOfCurve(kFamilyKnee, {-400.0f, -0.95f, 0.2f, 0.9f, 1.2f, 50.0f});
}

TEST(DriveCurves, TheRationalCurveIsHeldBelowItsPole)
{
    const GuardedRational c = distortionCurve(1.0f, 1.0f);
    EXPECT_NEAR(c(1.0f), 2.0f, 0.01f);
    EXPECT_NEAR(c(2.0f), 2.27f, 0.01f);
    EXPECT_NEAR(c(2.5f), 2.7f, 0.01f);
    // At and past the pole (u = 3.1563), and for non-finite inputs, the
    // output stays finite and keeps its sign.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {3.1563f, 3.2f, 10.0f, 1e30f, std::numeric_limits<float>::infinity()}) {
        EXPECT_TRUE(std::isfinite(c(x))) << x;
        EXPECT_GT(c(x), 0.0f) << x;
        // The comparison is exact, so both signs must go through the same arithmetic, infinity
        // included.
        EXPECT_EQ(c(-x), -c(x));
    }
    EXPECT_TRUE(std::isfinite(c(nan)));
    // The points 2.9 and 5.0 lie on either side of the pole, so the integral must belong to the
    // held curve and not to the bare rational one.
    expectIntegralOfCurve(c, {-2.5f, -0.2f, -0.001f, 0.003f, 0.05f, 1.0f, 2.9f, 5.0f});
    const GuardedRational bass = guardedRational(2.0f, 1.0f, 2.5866849f, -0.7319134f, 0.012284464f, 2.69229f,
                                                 -0.8542217f);
    EXPECT_NEAR(bass(0.005f), 0.659f, 0.001f);
    EXPECT_NEAR(bass(0.05f), 0.921f, 0.001f);
    EXPECT_NEAR(bass(0.5f), 1.0024f, 0.001f);
    EXPECT_NEAR(bass(1.0f), 1.134f, 0.001f);
    expectIntegralOfCurve(bass, {-1.2f, 0.002f, 0.3f, 1.4f, 3.0f});
}

TEST(DriveCurves, TheOtherShapersIntegrateToThemselves)
{
    expectIntegralOfCurve(SoftRationalCurve{0.37f, 0.5f, 0.52f}, {-20.0f, -0.5f, 0.1f, 1.0f, 10.0f});
    const AsymmetricKneeCurve ocd{0.08f, 0.11f, 0.95f, -0.08f, -0.101f};
    // With x = 1 the excess over 0.08 is 0.92, so the value is 0.0276 / 0.904 + 0.08, about
    // 0.1105.
    EXPECT_NEAR(ocd.value(1.0f), 0.92f * 0.03f / (0.92f * 0.95f + 0.03f) + 0.08f, 1e-7f);
    EXPECT_NEAR(ocd.value(-1e6f), -0.101f, 1e-6f);
    expectIntegralOfCurve(ocd, {-2.0f, -0.09f, 0.0f, 0.05f, 0.2f, 3.0f});
    const TubeQuarticCurve tube{1.0f, 0.5f, 0.25f, -0.61768f, 0.83328f,
                                {0.1f, -1.7458496f, -1.4632617f, 0.82414556f, 1.0662631f}};
    expectIntegralOfCurve(tube, {-3.0f, -0.5f, 0.0f, 0.3f, 0.57f, 2.0f});
}

TEST(DriveCurves, AveragingAStepIsTheSameHoweverTheStreamIsCut)
{
    std::vector<float> a(1000);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = 30.0f * std::sin(0.07f * static_cast<float>(i)) + 0.3f * std::sin(1.3f * static_cast<float>(i));
    auto b = a;
    // The stage keeps the last sample between calls, since each output averages the curve over the
    // step from the previous input to the current one. Losing it at a block edge would make the
    // pieces differ from the whole.
    Antiderivative<KneeCurve> whole, pieces;
    whole.prepare(1000);
    pieces.prepare(1000);
    whole.clear(kFamilyKnee);
    pieces.clear(kFamilyKnee);
    whole.process(kFamilyKnee, a.data(), 1000);
    // 1000 is not a multiple of 7, so the last call gets the remaining 6 samples.
    for (size_t at = 0; at < b.size(); at += 7)
        pieces.process(kFamilyKnee, b.data() + at, static_cast<int>(std::min<size_t>(7, b.size() - at)));
    EXPECT_EQ(a, b);
    // A slow signal comes out as the curve (half a sample late).
    std::vector<float> slow(200);
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = 2.0f * static_cast<float>(i) / 200.0f;
    auto shaped = slow;
    // Clearing drops the last sample of the earlier run, which would otherwise be the start of the
    // first step here.
    whole.clear(kFamilyKnee);
    whole.process(kFamilyKnee, shaped.data(), 200);
    // Steps of 0.01 are small enough for the curve's mean over a step to match its value at the
    // midpoint. The first output is skipped because it has no earlier sample in the array to pair
    // with.
    for (size_t i = 1; i < slow.size(); ++i)
        EXPECT_NEAR(shaped[i], kFamilyKnee(0.5f * (slow[i] + slow[i - 1])), 1e-4f);
}

TEST(DriveCurves, ThePairedLogsAndQuotientsAgreeWithTheSingleOnes)
{
    for (float z : {-0.9f, -0.3f, 0.0f, 1e-4f, 0.4142f, 3.0f, 1e3f}) {
        // Each z is combined with each w, so a result that leaked from one half of the pair into
        // the other would show.
        for (float w : {-0.5f, 0.0f, 0.7f, 40.0f}) {
            float lz = 0.0f, lw = 0.0f;
            logOnePlusPair(z, w, lz, lw);
            EXPECT_NEAR(lz, std::log1p(static_cast<double>(z)), 4e-7 * (1.0 + std::fabs(lz))) << z;
            EXPECT_NEAR(lw, std::log1p(static_cast<double>(w)), 4e-7 * (1.0 + std::fabs(lw))) << w;
        }
    }
    const GuardedRational rational = distortionCurve(2.0f, 0.5f);
    // Zero is among the points, so the denominator must not vanish there: a 0 / 0 would give NaN
    // and fail the comparison.
    for (float x : {-5.0f, -0.3f, 0.0f, 0.001f, 0.2f, 1.5f, 100.0f}) {
        const antiderivative::Fraction r = rational.fraction(x), k = kFamilyKnee.fraction(x);
        EXPECT_NEAR(r.num / r.den, rational.value(x), 1e-6f * (1.0f + std::fabs(rational.value(x)))) << x;
        EXPECT_NEAR(k.num / k.den, kFamilyKnee.value(x), 1e-6f * (1.0f + std::fabs(kFamilyKnee.value(x)))) << x;
    }
}

TEST(DriveCurves, TheRectifiedMeanIsTheSameHoweverTheStreamIsCut)
{
    std::vector<float> a(1000);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = 3.0f * std::sin(0.05f * static_cast<float>(i));
    const std::vector<float> in = a;
    auto b = a;
    const float c = 0.01f, w = 0.5f, k = -0.1f, offset = 0.2f;
    RectifiedMean whole, pieces;
    // Processing is in place, hence the copy of the input kept for the reference below. Both
    // objects are used as constructed, and their mean has to start at zero as e does.
    whole.process(a.data(), 1000, c, w, k, offset);
    // The position advances by the cut just used before the next is chosen, so blocks of 1 to 6
    // samples repeat and start at 0, 1, 3, 6, 10, 15, 21.
    for (size_t at = 0, cut = 1; at < b.size(); at += cut, cut = cut % 6 + 1)
        pieces.process(b.data() + at, static_cast<int>(std::min(cut, b.size() - at)), c, w, k, offset);
    EXPECT_EQ(a, b);
    // Sample by sample it is the one-pole mean of c (w |x| - e).
    double e = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        // The mean is updated before it is used: for i = 1 the input is 0.14994, e becomes 0.00075
        // and the output is 0.14994 - 0.000075 + 0.2, about 0.34986.
        e += c * (w * std::fabs(in[i]) - e);
        EXPECT_NEAR(a[i], in[i] + k * e + offset, 1e-5) << i;
    }
}

TEST(DriveCurves, KnobMapsAndPolylines)
{
    struct Row {
        float v, position;
    };
    // Rows between the bends test the straight segments: 0.08 gives 0.13 * 8 / 9 = 0.11556, and
    // 0.4 gives 0.38 + 0.05 * 0.8 = 0.42.
    for (const Row& r : {Row{0.0f, 0.0f}, Row{0.09f, 0.13f}, Row{0.35f, 0.38f}, Row{0.4f, 0.42f}, Row{0.5f, 0.5f},
                         Row{0.6f, 0.58666667f}, Row{1.0f, 1.0f}, Row{0.08f, 0.11555556f}})
        EXPECT_NEAR(voicedKnobMap(r.v), r.position, 1e-6f) << r.v;
    // Beyond the ends the end segments continue.
    const std::array<float, 3> xs = {0.0f, 0.5f, 1.0f}, ys = {0.0f, 10.0f, 30.0f};
    // The last segment rises 40 per unit, so 0.1 past the end adds 4 to 30. The first rises 20 per
    // unit, so 0.1 before the start gives -2.
    EXPECT_FLOAT_EQ(polyline(xs, ys, 1.1f), 34.0f);
    EXPECT_FLOAT_EQ(polyline(xs, ys, -0.1f), -2.0f);
    EXPECT_FLOAT_EQ(polyline(xs, ys, 0.5f), 10.0f);
}

TEST(OversampledStageTest, TheFactorFollowsTheHostRate)
{
    struct Row {
        int wanted;
        float rate;
        int factor;
    };
    // The wanted factor shrinks as the host rate doubles but does not drop below two: 3 at 96 kHz
    // and 2 at 176.4 kHz both give 2.
    for (const Row& r : {Row{8, 44100.0f, 8}, Row{8, 96000.0f, 4}, Row{8, 192000.0f, 2}, Row{4, 88200.0f, 2},
                         Row{3, 96000.0f, 2}, Row{2, 176400.0f, 2}, Row{4, 48000.0f, 4}}) {
        EXPECT_EQ(OversampledStage::factorForRate(r.wanted, r.rate), r.factor) << r.wanted << " at " << r.rate;
    }
    // At 22.05 and 32 kHz only the two-times tables exist.
    for (float rate : {22050.0f, 32000.0f}) {
        OversampledStage s;
        s.prepare(8, 256, rate);
        // Eight was asked for and two is in use, so code that sizes anything by the factor has to
        // read it back after prepare.
        EXPECT_EQ(s.factor(), 2);
    }
}

} // namespace

/*
 * Compares per-sample biquad designs, made a block at a time, with the same formulas in double
 * precision. A section is prepared for a maximum block, its frequency, quality and gain arrays are
 * filled, design turns the first n entries into coefficients, and these are read back by index.
 * Further cases require results that do not depend on the position in a block, and stable poles
 * for extreme or non-numeric input. The array forms of log2, exp2 and cosine are tested on their
 * own.
 */
#include "Common/FastMath.h"
#include "Common/filters/SweepSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using Shape = SweepSection::Shape;

// Coefficients already divided by a0, with the feedback signs of the denominator 1 + a1 z^-1 + a2
// z^-2. The stability check on a1 and a2 relies on this sign convention.
struct Reference {
    double b0, b1, b2, a1, a2;
};

// The cookbook designs in double precision.
Reference cookbook(Shape shape, double f, double q, double A, double scale, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * f / rate;
    const double sn = std::sin(w), cs = std::cos(w), alpha = sn / (2.0 * q);
    double b0, b1, b2, a0;
    switch (shape) {
    case Shape::LowPass:
        a0 = 1.0 + alpha;
        b0 = A * (1.0 - cs) / 2.0;
        b1 = A * (1.0 - cs);
        b2 = b0;
        break;
    case Shape::HighPass:
        a0 = 1.0 + alpha;
        b0 = A * (1.0 + cs) / 2.0;
        b1 = -A * (1.0 + cs);
        b2 = b0;
        break;
    case Shape::BandPass:
        a0 = 1.0 + alpha;
        b0 = A * alpha;
        b1 = 0.0;
        b2 = -A * alpha;
        break;
    // Peak is the shape that lands here. Its gain A also enters the denominator through alpha / A,
    // so it needs its own a2 and returns early, while the other three share the return below. At
    // the centre frequency the peak reaches A * A, so A = 2 gives 4 before scale, which multiplies
    // the numerator alone.
    default:
        a0 = 1.0 + alpha / A;
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cs;
        b2 = 1.0 - alpha * A;
        return {scale * b0 / a0, scale * b1 / a0, scale * b2 / a0, -2.0 * cs / a0, (1.0 - alpha / A) / a0};
    }
    return {scale * b0 / a0, scale * b1 / a0, scale * b2 / a0, -2.0 * cs / a0, (1.0 - alpha) / a0};
}

struct DesignCase {
    Shape shape;
    float hz, q, gain, scale;
};

TEST(SweepSection, DesignsMatchTheCookbookFromBassToNearNyquist)
{
    const float rate = 48000.0f;
    const DesignCase cases[] = {
        {Shape::LowPass, 100.0f, 10.5f, 1.0f, 1.0f},     {Shape::LowPass, 1860.0f, 3.5f, 1.0f, 1.0f},
        {Shape::LowPass, 23000.0f, 0.7f, 1.0f, 1.0f},    {Shape::HighPass, 100.0f, 5.72f, 1.0f, 1.0f},
        {Shape::HighPass, 2800.0f, 7.0f, 1.0f, 1.0f},    {Shape::BandPass, 300.0f, 2.2f, 22.39f, 2.0f},
        {Shape::BandPass, 1500.0f, 6.0f, 1.0f, 1.0f},    {Shape::Peak, 580.0f, 0.6f, 13.335215f, 0.0668344f},
        {Shape::Peak, 2050.0f, 0.18f, 13.335215f, 1.0f}, {Shape::Peak, 12000.0f, 1.5f, 7.943282f, 0.18883881f},
        {Shape::Peak, 20.0f, 0.3f, 0.5f, 1.0f},
    };
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " at " << c.hz << " Hz");
        SweepSection section;
        section.prepare(64);
        // Every position of a register, and the tail that fills none.
        const int n = 37;
        // All 37 entries get the same input, so one reference serves for every k. As 37 is odd,
        // registers of 4, 8 or 16 floats leave a remainder.
        for (int k = 0; k < n; ++k) {
            section.frequency()[k] = c.hz;
            section.quality()[k] = c.q;
            section.gain()[k] = c.gain;
        }
        section.design(c.shape, c.scale, rate, n);
        const Reference r = cookbook(c.shape, c.hz, c.q, c.gain, c.scale, rate);
        for (int k = 0; k < n; ++k) {
            const SweepSection::Coefficients got = section.coefficients(k);
            // Numerator errors are measured against the sum of the three magnitudes. For the 100
            // Hz low-pass b0 is only about 4.3e-5, so a fixed 2e-6 would let through an error of
            // nearly 5 %. The sum also leaves the band-pass, whose b1 is 0, a usable tolerance.
            const double size = std::fabs(r.b0) + std::fabs(r.b1) + std::fabs(r.b2);
            EXPECT_NEAR(got.b0, r.b0, 2e-6 * size) << k;
            EXPECT_NEAR(got.b1, r.b1, 2e-6 * size) << k;
            EXPECT_NEAR(got.b2, r.b2, 2e-6 * size) << k;
            EXPECT_NEAR(got.a1, r.a1, 2e-6);
            EXPECT_NEAR(got.a2, r.a2, 2e-6);
        }
    }
}

TEST(SweepSection, SamplesDesignAlikeWhereverTheBlockStarts)
{
    const float rate = 44100.0f;
    SweepSection whole, pieces;
    whole.prepare(128);
    pieces.prepare(128);
    const auto fill = [](SweepSection& s, int from, int n) {
        for (int k = 0; k < n; ++k) {
            const int i = from + k;
            s.frequency()[k] = 100.0f + 17.3f * static_cast<float>(i);
            s.quality()[k] = 0.5f + 0.01f * static_cast<float>(i);
            s.gain()[k] = 1.0f + 0.1f * static_cast<float>(i);
        }
    };
    fill(whole, 0, 100);
    whole.design(Shape::Peak, 0.5f, rate, 100);
    // The pieces cover samples 0 to 2, 3 to 39 and 40 to 99 of the whole block. Sample 3 therefore
    // sits at position 3 in one section and at position 0 in the other, and the exact comparison
    // demands the same bits from whichever path computes it.
    for (int from : {0, 3, 40}) {
        const int n = from == 40 ? 60 : (from == 0 ? 3 : 37);
        // Each piece is written from index 0 again, while its values follow the absolute sample
        // number.
        fill(pieces, from, n);
        pieces.design(Shape::Peak, 0.5f, rate, n);
        for (int k = 0; k < n; ++k) {
            const auto a = whole.coefficients(from + k);
            const auto b = pieces.coefficients(k);
            EXPECT_EQ(a.b0, b.b0);
            EXPECT_EQ(a.b1, b.b1);
            EXPECT_EQ(a.b2, b.b2);
            EXPECT_EQ(a.a1, b.a1);
            EXPECT_EQ(a.a2, b.a2);
        }
    }
}

TEST(SweepSection, NoInputMakesASectionPastNyquistOrUnstable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float rate = 48000.0f;
    // Asked for, then designed: frequencies within 20 Hz .. 0.49 rate, Q
    // within 1e-4 .. 1000.
    const struct {
        // With a rate of 48000 the upper limit is 0.49 * 48000 = 23520 Hz, where both 24000 and
        // 1e9 end up. NaN takes the lower limit of its input, 20 Hz or 1e-4, and infinity the
        // upper one.
        float hz, q, designedHz, designedQ;
    } cases[] = {{-500.0f, 4.0f, 20.0f, 4.0f},      {0.0f, 4.0f, 20.0f, 4.0f},         {24000.0f, 4.0f, 23520.0f, 4.0f},
                 {1.0e9f, 4.0f, 23520.0f, 4.0f},    {nan, 4.0f, 20.0f, 4.0f},          {1000.0f, 0.0f, 1000.0f, 1e-4f},
                 {1000.0f, -3.0f, 1000.0f, 1e-4f},  {1000.0f, nan, 1000.0f, 1e-4f},    {inf, inf, 23520.0f, 1000.0f},
                 {20.0f, 1.0e6f, 20.0f, 1000.0f}};
    const int n = static_cast<int>(std::size(cases));
    for (Shape shape : {Shape::LowPass, Shape::HighPass, Shape::BandPass, Shape::Peak}) {
        SweepSection section;
        section.prepare(16);
        for (int k = 0; k < n; ++k) {
            section.frequency()[k] = cases[k].hz;
            section.quality()[k] = cases[k].q;
            section.gain()[k] = 2.0f;
        }
        section.design(shape, 1.0f, rate, n);
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << ", case " << k);
            const auto c = section.coefficients(k);
            for (float v : {c.b0, c.b1, c.b2, c.a1, c.a2})
                EXPECT_TRUE(std::isfinite(v));
            // Poles strictly inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT(std::fabs(c.a2), 1.0f);
            EXPECT_LT(std::fabs(c.a1), 1.0f + c.a2);
            // The reference is built from the limited values, so the poles must be those of the
            // clamped design and not just stable ones.
            const Reference r = cookbook(shape, cases[k].designedHz, cases[k].designedQ, 2.0, 1.0, rate);
            EXPECT_NEAR(c.a1, r.a1, 2e-6);
            EXPECT_NEAR(c.a2, r.a2, 2e-6);
        }
    }
}

TEST(SweepLanes, Log2AndExp2MatchTheScalarForms)
{
    // The inputs run from 1e-12 to nearly 1e12 in equal ratios, so many exponents are visited. The
    // factor 1.3 is applied to each logarithm before exp2, which makes the round trip a power
    // function, and equality is exact in both directions.
    std::vector<float> in, out(2000), back(2000);
    for (int i = 0; i < 2000; ++i)
        in.push_back(std::pow(10.0f, -12.0f + 0.012f * static_cast<float>(i)));
    sweep::log2(in.data(), out.data(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], fastmath::log2(in[static_cast<size_t>(i)])) << in[static_cast<size_t>(i)];
    sweep::exp2(out.data(), 1.3f, back.data(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(back[static_cast<size_t>(i)], fastmath::exp2(1.3f * out[static_cast<size_t>(i)]));
}

TEST(SweepLanes, CosineOfTurnsIsWithinTwoPartsInTenMillion)
{
    // The argument counts whole turns, so 0.25 means a quarter period. Values from -3 to 3 take in
    // negative angles and several periods, and the reference starts from the stored float so that
    // its rounding is not counted as an error.
    std::vector<float> turns, out(4001);
    for (int i = 0; i <= 4000; ++i)
        turns.push_back(-3.0f + 0.0015f * static_cast<float>(i));
    sweep::cosTurns(turns.data(), out.data(), 4001);
    for (int i = 0; i <= 4000; ++i) {
        const double expected = std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(turns[static_cast<size_t>(i)]));
        ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 2e-7) << turns[static_cast<size_t>(i)];
    }
}

} // namespace

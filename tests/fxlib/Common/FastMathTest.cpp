#include "Common/FastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The spacing of floats at the magnitude of v.
double ulpAt(double v)
{
    return std::ldexp(1.0, std::ilogb(static_cast<float>(v)) - 23);
}

TEST(FastMath, Log2IsWithinItsBoundOverEveryPositiveNormalFloat)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    // Every 101st bit pattern from the smallest normal to the largest float.
    for (std::uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 101u) {
        const float x = std::bit_cast<float>(bits);
        const double exact = std::log2(static_cast<double>(x));
        const double error = std::fabs(fastmath::log2(x) - exact) / std::max(1.2e-7, 1.2 * ulpAt(exact));
        if (error > worst) {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, 1.0) << "at " << worstAt;
}

TEST(FastMath, Exp2IsWithinItsBoundOverItsWholeRange)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    for (double y = -126.0; y <= 127.0; y += 0.000123) {
        const float yf = static_cast<float>(y);
        const double exact = std::exp2(static_cast<double>(yf));
        const double error = std::fabs(fastmath::exp2(yf) - exact) / (1.2 * ulpAt(exact));
        if (error > worst) {
            worst = error;
            worstAt = yf;
        }
    }
    EXPECT_LE(worst, 1.0) << "at " << worstAt;
}

TEST(FastMath, ExactPointsSpecialValuesAndLimits)
{
    for (int k = -126; k <= 127; ++k) {
        ASSERT_EQ(fastmath::log2(std::ldexp(1.0f, k)), static_cast<float>(k)) << k;
        ASSERT_EQ(fastmath::exp2(static_cast<float>(k)), std::ldexp(1.0f, k)) << k;
    }
    EXPECT_EQ(fastmath::dbToGain(0.0f), 1.0f);
    EXPECT_EQ(fastmath::gainToDb(1.0f), 0.0f);

    // Zero, subnormals and infinity give finite values near the ends of the
    // exponent range, never a NaN or an infinity.
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    for (float x : {0.0f, denormal, std::numeric_limits<float>::infinity()}) {
        const float y = fastmath::log2(x);
        EXPECT_TRUE(std::isfinite(y)) << x;
        EXPECT_GE(std::fabs(y), 126.0f) << x;
    }

    // exp2 holds its argument in [-126, 127], a NaN at the bottom.
    EXPECT_EQ(fastmath::exp2(1000.0f), std::ldexp(1.0f, 127));
    EXPECT_EQ(fastmath::exp2(std::numeric_limits<float>::infinity()), std::ldexp(1.0f, 127));
    EXPECT_EQ(fastmath::exp2(-1000.0f), std::ldexp(1.0f, -126));
    EXPECT_EQ(fastmath::exp2(-std::numeric_limits<float>::infinity()), std::ldexp(1.0f, -126));
    EXPECT_EQ(fastmath::exp2(std::numeric_limits<float>::quiet_NaN()), std::ldexp(1.0f, -126));

    EXPECT_EQ(fastmath::select(true, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(fastmath::select(false, 1.0f, 2.0f), 2.0f);
}

TEST(FastMath, DecibelFormsMatchTheExactValuesAsCloseAsTheLibrarysFloatForms)
{
    // Envelopes from the -100 dB floor of the detectors to +40 dB: about one
    // ulp of a level near 100 dB.
    for (float db = -100.0f; db <= 40.0f; db += 0.0173f) {
        const float gain = std::pow(10.0f, db / 20.0f);
        ASSERT_NEAR(fastmath::gainToDb(gain), 20.0 * std::log10(static_cast<double>(gain)), 1.2e-5) << db;
    }
    // Gains of laws that reach far down and up; std::pow(10.0f, db / 20.0f)
    // itself strays by 3.6e-6 here, from the rounding of db / 20.
    for (float db = -700.0f; db <= 700.0f; db += 0.0731f) {
        const double exact = std::pow(10.0, static_cast<double>(db) / 20.0);
        ASSERT_NEAR(fastmath::dbToGain(db) / exact, 1.0, 3.6e-6) << db;
    }
}

TEST(FastMath, CosineIsWithinItsBoundOverItsRange)
{
    // Every float of an oscillator's first period from 0.5 on (below it the
    // reduction leaves x as it is, and a fine grid serves), then samples out
    // to 6000.
    for (float x = 0.0f; x < 0.5f; x += 1e-6f)
        ASSERT_NEAR(fastmath::cos(x), std::cos(static_cast<double>(x)), 2e-7) << x;
    for (float x = 0.5f; x < 6.2831855f; x = std::nextafter(x, 7.0f))
        ASSERT_NEAR(fastmath::cos(x), std::cos(static_cast<double>(x)), 2e-7) << x;
    for (float x = -6000.0f; x <= 6000.0f; x += 0.00731f)
        ASSERT_NEAR(fastmath::cos(x), std::cos(static_cast<double>(x)), 2e-7) << x;
    EXPECT_EQ(fastmath::cos(0.0f), 1.0f);
    EXPECT_EQ(fastmath::cos(-0.0f), 1.0f);
}

TEST(FastMath, SinTurnsIsWithinItsBoundAndExactAtHalfTurns)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    const auto check = [&](float turns) {
        const double exact = std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(turns));
        const double error = std::fabs(fastmath::sinTurns(turns) - exact);
        if (error > worst) {
            worst = error;
            worstAt = turns;
        }
    };
    for (double t = -4.0; t <= 4.0; t += 0.0000123)
        check(static_cast<float>(t));
    // Far out the float's own spacing is the phase's; the bound still holds.
    for (float t : {1000.3f, -12345.678f, 4194303.75f, -4194303.25f})
        check(t);
    EXPECT_LE(worst, 1.5e-7) << "at " << worstAt;
    for (float t : {0.0f, 0.5f, -0.5f, 1.0f, 3.5f, -7.0f, 1000.0f})
        EXPECT_EQ(fastmath::sinTurns(t), 0.0f) << t;
    EXPECT_NEAR(fastmath::sinTurns(0.25f), 1.0f, 6e-8f);
    EXPECT_NEAR(fastmath::sinTurns(-0.25f), -1.0f, 6e-8f);
    for (float t : {1.0e9f, -3.0e38f, 8388609.0f}) {
        const float v = fastmath::sinTurns(t);
        EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << t;
    }
}

} // namespace

#include "Amp/PowerampDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(PowerampDsp, FastLog2AndExp2AgreeWithTheLibraryToRounding)
{
    double worstLog = 0.0, worstExp = 0.0;
    for (double e = -17.0; e <= 20.0; e += 0.0137) {
        const float x = static_cast<float>(std::exp2(e));
        const double exact = std::log2(static_cast<double>(x));
        worstLog = std::max(worstLog, std::fabs(poweramp::log2Fast(x) - exact) / std::max(1.0, std::fabs(exact)));
    }
    for (double step = -124.0; step <= 124.0; step += 0.0371) {
        const float y = static_cast<float>(step);
        const double exact = std::exp2(static_cast<double>(y));
        worstExp = std::max(worstExp, std::fabs(poweramp::exp2Fast(y) - exact) / exact);
    }
    EXPECT_LT(worstLog, 2e-7);
    EXPECT_LT(worstExp, 2e-7);
}

TEST(PowerampDsp, ExactPointsAndLimits)
{
    EXPECT_EQ(poweramp::exp2Fast(0.0f), 1.0f);
    EXPECT_EQ(poweramp::dbToGainFast(0.0f), 1.0f);
    EXPECT_EQ(poweramp::exp2Fast(3.0f), 8.0f);
    EXPECT_EQ(poweramp::log2Fast(1.0f), 0.0f);
    EXPECT_EQ(poweramp::log2Fast(0.25f), -2.0f);
    EXPECT_TRUE(std::isfinite(poweramp::exp2Fast(1000.0f)));
    EXPECT_GT(poweramp::exp2Fast(-1000.0f), 0.0f);
    EXPECT_EQ(poweramp::envelopeDb(0.0f), -100.0f);
    EXPECT_EQ(poweramp::envelopeDb(0.99e-5f), -100.0f);
    EXPECT_NEAR(poweramp::envelopeDb(0.5f), -6.0206f, 1e-4f);
    EXPECT_NEAR(poweramp::dbToGainFast(-20.0f), 0.1f, 1e-7f);
    EXPECT_EQ(poweramp::select(true, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(poweramp::select(false, 1.0f, 2.0f), 2.0f);
}

} // namespace

/*
 * Pins the envelope-to-decibel conversion: exactly -100 for inputs below 1e-5, and 20 log10(0.5) =
 * -6.0206 at half scale.
 */
#include "Amp/PowerampDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(PowerampDsp, DetectorLevelHasAMinus100DbFloor)
{
    EXPECT_EQ(poweramp::envelopeDb(0.0f), -100.0f);
    EXPECT_EQ(poweramp::envelopeDb(0.99e-5f), -100.0f);
    EXPECT_NEAR(poweramp::envelopeDb(0.5f), -6.0206f, 1e-4f);
}

} // namespace

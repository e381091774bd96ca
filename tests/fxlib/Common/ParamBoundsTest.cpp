/*
 * Checks that parameter conversions return an in-range result for NaN, infinities and oversized
 * values, and that the seeded generator is repeatable and bounded.
 */
#include "Common/ParamBounds.h"
#include "Common/oscillators/Random31.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ParamBounds, HostileValuesNeverLeaveTheRangeOrReachAnIntegerConversion)
{
    struct Row {
        float v;
        int choiceOf5;
        float unit;
    };
    // Choices are coded in thousandths and truncated: 0.003 picks 3, 0.0029 picks 2. Values
    // outside the range clamp to the nearer end, and NaN takes the low end.
    const Row rows[] = {
        {kNaN, 0, 0.0f},   {kInf, 4, 1.0f},   {-kInf, 0, 0.0f}, {-1.0f, 0, 0.0f},
        {2.0f, 4, 1.0f},   {1e9f, 4, 1.0f},   {-1e9f, 0, 0.0f}, {0.003f, 3, 0.003f},
        {0.0029f, 2, 0.0029f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(choiceIndex(r.v, 5), r.choiceOf5);
        EXPECT_EQ(boundedUnit(r.v), r.unit);
    }
    EXPECT_EQ(boundedIndex(std::numeric_limits<double>::quiet_NaN(), -3, 7), -3);
    EXPECT_EQ(boundedIndex(-2.7, -3, 7), -2); // truncates toward zero like a cast
    EXPECT_EQ(roundedChoiceIndex(0.0026f, 10), 3);
    EXPECT_EQ(roundedChoiceIndex(0.0024f, 10), 2);
    EXPECT_EQ(boundedValue(kNaN, 0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ(finiteOr(kInf, 0.25f), 0.25f);
}

TEST(Random31, SeededRunsRepeatAndStayInTheRange)
{
    Random31 a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 10000; ++i) {
        const int x = a.next();
        ASSERT_EQ(x, b.next());
        ASSERT_GE(x, 0);
        differs = differs || x != c.next();
        const float u = a.unit();
        // The result is dropped: b only repeats a's call, so that both generators have made the
        // same draws when next() is compared again.
        b.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    EXPECT_TRUE(differs);
}

} // namespace

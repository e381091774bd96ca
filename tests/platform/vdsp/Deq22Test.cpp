/*
 * Checks a strided second-order recursive filter against the same recurrence written out by hand,
 * then makes a zero-length call.
 */
#include "platform/vdsp/Vdsp.h"

#include <gtest/gtest.h>

TEST(Deq22, RunsTheDirectFormOneRecurrenceFromTheCarriedHistory)
{
    const float coeffs[5] = {0.5f, 0.25f, 0.125f, -0.5f, 0.25f};
    // Stride 2 on the input: only even entries are read.
    const float a[10] = {1, 99, 2, 99, 3, 99, 4, 99, 5, 99};
    float c[5] = {0.5f, -1.0f, 0, 0, 0};
    vdsp::deq22(a, 2, coeffs, c, 1, 3);
    float x2 = 1, x1 = 2, y2 = 0.5f, y1 = -1.0f;
    for (int k = 2; k < 5; ++k) {
        const float x0 = a[2 * k];
        // Feedback terms are subtracted, so the -0.5 coefficient adds; the first output is 1.5 +
        // 0.5 + 0.125 - 0.5 - 0.125 = 1.5.
        const float y = 0.5f * x0 + 0.25f * x1 + 0.125f * x2 + 0.5f * y1 - 0.25f * y2;
        EXPECT_FLOAT_EQ(c[k], y) << k;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y;
    }
    float untouched[2] = {7.0f, 8.0f};
    vdsp::deq22(a, 2, coeffs, untouched, 1, 0);
    EXPECT_EQ(untouched[1], 8.0f);
}

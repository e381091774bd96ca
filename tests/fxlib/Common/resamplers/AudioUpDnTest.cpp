/*
 * Checks that stretching repeats an input by the factor, that shrinking keeps the final sample of
 * a group, and that a zero argument leaves the output alone.
 */
#include "Common/resamplers/AudioUpDn.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AudioUpDn, UpSampleHoldsAndDownSampleKeepsTheLastOfEachGroup)
{
    AudioUpDn updn;
    const std::vector<float> in{1.0f, 2.0f};
    std::vector<float> up(8, -1.0f);
    updn.upSample(in.data(), up.data(), 4, 2);
    EXPECT_EQ(up, (std::vector<float>{1, 1, 1, 1, 2, 2, 2, 2}));

    // Marking the end of both groups shows which sample survives; taking the first would give 1
    // and 2.
    up[3] = 5.0f;
    up[7] = 6.0f;
    updn.dnSample(up.data(), up.data(), 4, 2); // in place
    EXPECT_EQ(up[0], 5.0f);
    EXPECT_EQ(up[1], 6.0f);
}

TEST(AudioUpDn, ZeroFactorOrCountWritesNothing)
{
    AudioUpDn updn;
    const std::vector<float> in{1.0f, 2.0f};
    std::vector<float> out(4, -1.0f);
    updn.upSample(in.data(), out.data(), 0, 2);
    updn.upSample(in.data(), out.data(), 2, 0);
    updn.dnSample(in.data(), out.data(), 0, 2);
    updn.dnSample(in.data(), out.data(), 2, 0);
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

} // namespace

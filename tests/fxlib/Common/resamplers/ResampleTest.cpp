/*
 * Pins down a linear-interpolating resampler through exact sample values. The streaming path,
 * process, moves a read position by 1 / ratio and carries that position and the last input into
 * the next block, so calls on one object form a continuous stream. The fixed-size paths derive
 * their spacing from the two counts passed in.
 */
#include "Common/resamplers/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<float> run(Resample& r, const std::vector<float>& in)
{
    std::vector<float> out(in.size() * 4 + 4, -99.0f);
    int count = -1;
    r.process(in.data(), out.data(), static_cast<int>(in.size()), &count);
    out.resize(static_cast<size_t>(count));
    return out;
}

TEST(Resample, RatioTwoInterpolatesAndJoinsBlocksThroughTheHeldSample)
{
    Resample r;
    r.setParameter(1, 2.0f);
    EXPECT_EQ(run(r, {0, 1, 2, 3}), (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f}));
    EXPECT_EQ(r.held, 3.0f);
    // Output stops once the position reaches the last input, index 3, because interpolation needs
    // a right neighbour. Subtracting the block length 4 leaves -1, the held sample's place in the
    // next block.
    EXPECT_EQ(r.position, -1.0f);
    // Positions -1 and -0.5 read 3 and 3 + 0.5 * (10 - 3) = 6.5 before the new samples start.
    EXPECT_EQ(run(r, {10, 20}), (std::vector<float>{3, 6.5f, 10, 15}));
}

TEST(Resample, RatioOneDelaysByOneSampleAcrossBlocks)
{
    Resample r;
    EXPECT_EQ(run(r, {1, 2, 3}), (std::vector<float>{1, 2}));
    EXPECT_EQ(run(r, {4, 5, 6}), (std::vector<float>{3, 4, 5}));
}

TEST(Resample, EmptyBlockReadsNoInputAndKeepsTheState)
{
    Resample r;
    r.setParameter(1, 2.0f);
    run(r, {0, 1, 2, 3});
    int count = -1;
    float out[4];
    r.process(nullptr, out, 0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r.position, -1.0f);
    EXPECT_EQ(r.held, 3.0f);
}

TEST(Resample, StepThatDoesNotAdvanceProducesNothing)
{
    // A ratio of -2 steps backwards by 0.5 and -0 gives a step of minus infinity; both must end at
    // once.
    for (float ratio : {-2.0f, -0.0f}) {
        Resample r;
        r.setParameter(1, ratio);
        EXPECT_TRUE(run(r, {1, 2, 3}).empty()) << ratio;
    }
    Resample r;
    r.setParameter(1, 0.0f); // an infinite step: the sample at 0, then nothing
    EXPECT_EQ(run(r, {1, 2, 3}), std::vector<float>{1});
    EXPECT_TRUE(run(r, {1, 2, 3}).empty());
}

TEST(Resample, OtherIndicesChangeNothingAndResetClearsPositionAndHeld)
{
    Resample r;
    r.setParameter(0, 3.0f);
    EXPECT_EQ(r.ratio, 1.0f);
    r.setParameter(1, 2.0f);
    run(r, {0, 1, 2, 3});
    r.reset();
    EXPECT_EQ(r.position, 0.0f);
    EXPECT_EQ(r.held, 0.0f);
    EXPECT_EQ(r.ratio, 2.0f);
}

TEST(Resample, FixedOutsizeWithEqualCountsCopiesAndHoldsTheLastSample)
{
    Resample r;
    const std::vector<float> in{1, 2, 3};
    std::vector<float> out(3);
    r.process_fixed_outsize(in.data(), out.data(), 3, 3);
    EXPECT_EQ(out, in);
    EXPECT_EQ(r.held, 3.0f);
}

TEST(Resample, FixedOutsizeSpreadsOutputsEndingJustBeforeTheLastInput)
{
    Resample r;
    r.held = 10.0f;
    const std::vector<float> in{0, 1, 2, 3};
    std::vector<float> down(2);
    r.process_fixed_outsize(in.data(), down.data(), 4, 2);
    // The spacing is 4 / 2 = 2, and since in[i] equals i the outputs show the read positions:
    // 0.99999 and 2.99999.
    EXPECT_FLOAT_EQ(down[0], 2.0f - 1.00001f);
    EXPECT_FLOAT_EQ(down[1], 4.0f - 1.00001f);

    // Up: the first output lies before in[0] and leans on the held sample.
    r.held = 10.0f;
    std::vector<float> up(8);
    r.process_fixed_outsize(in.data(), up.data(), 4, 8);
    // The first position is 0.5 - 1.00001 = -0.50001, so in[0] weighs 0.49999 and the result is
    // about 5.0001.
    const float fraction = (0.5f - 1.00001f) + 1.0f;
    EXPECT_FLOAT_EQ(up[0], (1.0f - fraction) * 10.0f + fraction * 0.0f);
    EXPECT_NEAR(up[7], 3.0f - 0.00001f, 1e-5);
    EXPECT_EQ(r.held, 3.0f);
}

TEST(Resample, FixedOutsizeNeverReadsPastTheBlockWhenThePositionDrifts)
{
    // Summed in float, the position of the last of 8384 outputs over 8644
    // inputs drifts past the last input sample.
    const int inCount = 8644, outCount = 8384;
    // The four samples behind the block are huge, so a stray read would lift an output far above
    // 6, the block's largest value.
    std::vector<float> in(inCount + 4, 1.0e6f);
    for (int i = 0; i < inCount; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(i % 7);
    std::vector<float> out(outCount);
    Resample r;
    r.process_fixed_outsize(in.data(), out.data(), inCount, outCount);
    EXPECT_LE(*std::max_element(out.begin(), out.end()), 6.0f);
}

TEST(Resample, EndpointInclusiveKeepsBothEnds)
{
    struct Case {
        std::vector<float> in;
        int outCount;
        std::vector<float> expected;
    };
    // The spacing is (inputs - 1) / (outputs - 1), 2 / 4 = 0.5 in the first case; a single input
    // or output has no such spacing and yields the first sample.
    const Case cases[] = {
        {{0, 1, 2}, 5, {0, 0.5f, 1, 1.5f, 2}},
        {{7}, 3, {7, 7, 7}},
        {{4, 5, 6}, 1, {4}},
        {{0, 3}, 4, {0, 1, 2, 3}},
    };
    Resample r;
    for (const Case& c : cases) {
        std::vector<float> out(static_cast<size_t>(c.outCount));
        r.process_endpoint_inclusive(c.in.data(), out.data(), static_cast<int>(c.in.size()), c.outCount);
        EXPECT_EQ(out, c.expected);
    }
    std::vector<float> untouched{-1.0f};
    r.process_endpoint_inclusive(nullptr, untouched.data(), 0, 1);
    r.process_endpoint_inclusive(untouched.data(), untouched.data(), 1, 0);
    EXPECT_EQ(untouched[0], -1.0f);
}

} // namespace

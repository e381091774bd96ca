/*
 * Checks DelayLine, a circular buffer with one write index, and the limitFeedback curve. The line
 * is sized from the sample rate, and delays count back from the write index, with fractions
 * interpolated between neighbouring cells. Samples go in singly, by push or by write and advance,
 * or as blocks; both ways must give the same reads, also where the buffer wraps.
 */
#include "Delay/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(DelayLine, HoldsNineSecondsAtTheRateWithinThe441And192KilohertzSizes)
{
    // The lengths are 9.01 s at the rate, such as 48000 * 9.01 = 432480, with the rate held
    // between 44.1 and 192 kHz: 22050 gets the 44.1 kHz size.
    const struct {
        float rate;
        int length;
    } rows[] = {{44100.0f, 397341}, {48000.0f, 432480}, {88200.0f, 794682}, {96000.0f, 864960},
                {192000.0f, 1729920}, {22050.0f, 397341}, {384000.0f, 1729920}, {768000.0f, 1729920}};
    for (const auto& row : rows) {
        DelayLine line;
        line.prepare(row.rate);
        EXPECT_EQ(line.length(), row.length) << row.rate;
        // Two short of the length, since a fractional read also needs the next older cell, which
        // must still lie inside the line.
        EXPECT_EQ(line.longestDelay(), static_cast<float>(row.length - 2));
    }
}

TEST(DelayLine, EveryDelayIsHeldInsideTheLine)
{
    DelayLine line;
    line.prepare(44100.0f);
    // NaN goes to the short end, while infinity goes to the long one.
    EXPECT_EQ(line.clampDelay(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(line.clampDelay(-5.0f), 0.0f);
    EXPECT_EQ(line.clampDelay(1.0e9f), 397339.0f);
    EXPECT_EQ(line.clampDelay(std::numeric_limits<float>::infinity()), 397339.0f);
    EXPECT_EQ(line.clampDelay(1234.5f), 1234.5f);
}

TEST(DelayLine, ReadsWholeAndFractionalDelaysAcrossTheWrap)
{
    DelayLine line;
    line.prepare(44100.0f);
    const int length = line.length();
    // Run the write index up to just before the end, so reads wrap.
    for (int i = 0; i < length - 3; ++i)
        line.push(0.0f);
    // Values 1 to 3 fill the last three cells and 4 to 8 land on indices 0 to 4, leaving the write
    // index at 5.
    for (int i = 0; i < 8; ++i)
        line.push(static_cast<float>(i + 1)); // 1 .. 8, the last at index 4
    // The cell at the write index is the oldest; one behind it the newest.
    EXPECT_EQ(line.read(1.0f), 8.0f);
    EXPECT_EQ(line.read(5.0f), 4.0f);
    EXPECT_EQ(line.read(7.0f), 2.0f); // written two cells before the end
    // Between the 4 at index 0 and the 3 in the last cell: 0.75 * 4 + 0.25 * 3 = 3.75.
    EXPECT_FLOAT_EQ(line.read(5.25f), 3.75f);
    EXPECT_FLOAT_EQ(line.read(6.5f), 2.5f); // across the end of the line
}

TEST(DelayLine, ResizingPutsTheWriteIndexBackToZero)
{
    DelayLine line;
    line.prepare(96000.0f);
    // 500000 is valid in the 96 kHz line but past the 397341 cells of the next one, so an index
    // kept over the resize would point outside.
    for (int i = 0; i < 500000; ++i)
        line.advance();
    line.prepare(44100.0f);
    EXPECT_EQ(line.writeIndex(), 0);
    EXPECT_EQ(line.read(10.0f), 0.0f);
}

TEST(DelayLine, BlockReadsMatchTheReadsOfEachSample)
{
    DelayLine perSample, perBlock;
    perSample.prepare(44100.0f);
    perBlock.prepare(44100.0f);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int length = perSample.length();
    std::vector<float> x(static_cast<size_t>(length) + 3000);
    for (float& v : x)
        v = unit(random);
    // The last entry is the longest delay a block of 512 allows: the whole block is written before
    // it is read, and the older neighbour of its first read is the cell right after the block.
    const float delays[] = {0.0f, 1.0f, 17.25f, 300.5f, 2999.75f, static_cast<float>(length - 1 - 512)};
    // Blocks of 512 that cross the end of the line.
    for (size_t start = 0; start + 512 <= x.size(); start += 512) {
        std::vector<float> expected(512 * std::size(delays), 0.0f), got(expected.size(), 0.0f);
        for (int k = 0; k < 512; ++k) {
            // Reading between write and advance makes delay 0 the sample just written; after a
            // push, the newest is at delay 1.
            perSample.write(x[start + static_cast<size_t>(k)]);
            for (size_t d = 0; d < std::size(delays); ++d)
                expected[d * 512 + static_cast<size_t>(k)] = 0.5f * perSample.read(delays[d]);
            perSample.advance();
        }
        // Keeps the index where the block starts, because the block reads count from there.
        const int first = perBlock.writeBlock(x.data() + start, 512);
        // addBlock adds to its target, so the buffer has to start at zero for each block.
        for (size_t d = 0; d < std::size(delays); ++d)
            perBlock.addBlock(first, DelayLine::split(delays[d]), 0.5f, got.data() + d * 512, 512);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 1e-6f) << "delay " << delays[i / 512] << " at " << start + i % 512;
    }
}

TEST(DelayLine, FeedbackLimiterIsExactUpToFullScaleAndBoundedAbove)
{
    for (float x : {0.0f, 0.25f, -0.5f, 0.999f, 1.0f, -1.0f})
        EXPECT_EQ(limitFeedback(x), x);
    float previous = 1.0f;
    for (float x = 1.001f; x < 1.0e6f; x *= 1.5f) {
        const float y = limitFeedback(x);
        // The small allowance covers rounding where the curve flattens out towards its ceiling of
        // 1.25.
        EXPECT_GT(y, previous - 1e-7f) << x;
        EXPECT_LE(y, 1.25f) << x;
        EXPECT_EQ(limitFeedback(-x), -y);
        previous = y;
    }
    // No corner at full scale: the slope goes on at 1.
    EXPECT_NEAR((limitFeedback(1.001f) - 1.0f) / 0.001f, 1.0f, 0.01f);
}

} // namespace

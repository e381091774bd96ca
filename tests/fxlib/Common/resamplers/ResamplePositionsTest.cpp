#include "Common/resamplers/ResamplePositions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Block lengths as the phase-vocoder engines hand them: steady host blocks,
// a change of block, hops at settling pitches, a plain copy, and a block
// longer than the positions were prepared for.
TEST(ResamplePositions, GivesTheResamplersOutputsAndHeldSampleBitForBit)
{
    const std::vector<std::pair<int, int>> blocks = {
        {128, 118}, {128, 118}, {118, 128}, {118, 128}, {7, 6},   {1, 1},   {1, 3},    {3, 1},
        {256, 128}, {128, 256}, {128, 256}, {181, 64},  {64, 64}, {256, 64}, {600, 500}, {128, 118}};
    Resample reference, resampler;
    ResamplePositions positions;
    positions.reserve(256);
    float phase = 0.0f;
    for (const auto& [inCount, outCount] : blocks) {
        std::vector<float> in(static_cast<size_t>(inCount));
        for (float& v : in) {
            v = std::sin(phase);
            phase += 0.37f;
        }
        std::vector<float> expected(static_cast<size_t>(outCount)), actual(static_cast<size_t>(outCount));
        reference.process_fixed_outsize(in.data(), expected.data(), inCount, outCount);
        positions.process(resampler, in.data(), actual.data(), inCount, outCount);
        for (int i = 0; i < outCount; ++i)
            ASSERT_TRUE(sameBits(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]))
                << inCount << " -> " << outCount << " at " << i;
        ASSERT_TRUE(sameBits(resampler.held, reference.held)) << inCount << " -> " << outCount;
    }
}

} // namespace

#include "Common/dynamics/SoftKneeCompressor.h"

#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> run(SoftKneeCompressor& comp, float rate)
{
    std::vector<float> x(4096);
    GuitarSignal(rate).fill(x.data(), static_cast<int>(x.size()));
    for (float& v : x)
        v *= 1.5f; // well above the -6 dB threshold
    comp.process(x.data(), x.data(), static_cast<int>(x.size()));
    return x;
}

SoftKneeCompressor slowCompressor()
{
    SoftKneeCompressor comp;
    comp.setAttack(0.5f);  // 20 ms
    comp.setRelease(0.5f); // 400 ms
    return comp;
}

// The times are designed for the rate the owner hands over, whatever rate the
// compressor knew before, and the envelope starts from rest.
TEST(SoftKneeCompressor, PrepareDesignsTheTimesForTheRateItIsGiven)
{
    SoftKneeCompressor at48 = slowCompressor();
    at48.prepare(48000.0f);
    SoftKneeCompressor moved = slowCompressor();
    moved.prepare(96000.0f);
    const std::vector<float> at96 = run(moved, 48000.0f);
    moved.prepare(48000.0f);
    const std::vector<float> expected = run(at48, 48000.0f);
    EXPECT_EQ(run(moved, 48000.0f), expected);
    EXPECT_NE(at96, expected) << "the times did not follow the rate";
}

} // namespace

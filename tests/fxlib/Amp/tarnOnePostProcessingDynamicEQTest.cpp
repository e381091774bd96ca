/*
 * Checks a dynamic equaliser whose bands raise their gain as a detector passes its threshold.
 * Signals run through in blocks, and the output is compared with the input either exactly or by
 * rms level.
 */
#include "Amp/tarnOnePostProcessingDynamicEQ.h"

#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

std::vector<float> sine(float hz, float amplitude, int n)
{
    return testsig::sine(hz, amplitude, n, kRate);
}

using testsig::rms;

class PostDynamicEQTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rate is set both globally and on the equaliser, and must match the one used to
        // generate the test signals.
        LibCommon::sampleRate = kRate;
        eq_.setSampleRate(kRate);
    }

    std::vector<float> run(std::vector<float> in)
    {
        std::vector<float> out(in.size());
        // Blocks must be passed in order because detector and filter state carries over; the last
        // block may be shorter than 256.
        for (size_t start = 0; start < in.size(); start += 256) {
            const int n = static_cast<int>(std::min<size_t>(256, in.size() - start));
            eq_.process(in.data() + start, out.data() + start, n);
        }
        return out;
    }

    // Declared before the equaliser, so it is constructed first and destroyed last.
    platform::ScopedFlushToZero ftz_;
    PostDynamicEQ eq_;
};

TEST_F(PostDynamicEQTest, QuietSignalPassesUnchanged)
{
    // Every detector stays below its threshold, so every band sits at 0 dB.
    const auto in = sine(440.0f, 0.01f, 4096);
    EXPECT_EQ(run(in), in);
}

TEST_F(PostDynamicEQTest, SwitchedOffCopiesTheInput)
{
    eq_.setOn(false);
    GuitarSignal guitar(kRate);
    std::vector<float> in(4096);
    guitar.fill(in.data(), 4096);
    EXPECT_EQ(run(in), in);
}

TEST_F(PostDynamicEQTest, LoudLowNoteIsLiftedTowardsTheLowBandsMaximum)
{
    // Envelope near 1, far above -26 dB: 3 dB * x / (x + 0.0125) is just under 3 dB.
    const auto in = sine(110.0f, 1.0f, 48000);
    const auto out = run(in);
    const double liftDb = 20.0 * std::log10(rms(out, 24000) / rms(in, 24000));
    EXPECT_GT(liftDb, 2.5);
    // The lift approaches 3 dB but cannot reach it: x = 1 gives 3 / 1.0125, about 2.96 dB.
    EXPECT_LT(liftDb, 3.0);
}

TEST_F(PostDynamicEQTest, ZeroMaximumGainLeavesItsBandAlone)
{
    for (int band = 0; band < PostDynamicEQ::kNumBands; ++band)
        eq_.setBand(band, 0.0f, 1000.0f, 1.0f, -60.0f, 0.001f, 0.01f);
    GuitarSignal guitar(kRate);
    std::vector<float> in(4096);
    guitar.fill(in.data(), 4096);
    EXPECT_EQ(run(in), in);
}

} // namespace

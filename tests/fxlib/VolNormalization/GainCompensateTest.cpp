/*
 * Checks an effect that scales audio by the difference between a target and a measured level. The
 * input is a constant 1.0, so each output sample is the gain itself. The fixed-gain tests also
 * read the gain back as a parameter, and the last test follows the smoothed gain sample by sample.
 */
#include "VolNormalization/GainCompensate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs the effect on in-place blocks of a constant 1.0 and returns the last block.
std::vector<float> runOnes(GainCompensate& fx, int blocks, int n = 256)
{
    std::vector<float> buffer(static_cast<size_t>(n));
    for (int b = 0; b < blocks; ++b) {
        // Refilled for each block, because the effect works in place and leaves scaled samples
        // behind.
        std::fill(buffer.begin(), buffer.end(), 1.0f);
        float* io[1] = {buffer.data()};
        fx.process(io, io, n);
    }
    return buffer;
}

GainCompensate& poweredOn(GainCompensate& fx)
{
    fx.prepare(48000.0f, fx.maxBlockSize());
    fx.powerOn(true);
    runOnes(fx, 4); // past the power fade
    return fx;
}

TEST(GainCompensate, GainIsTheLevelDifferenceLimitedToPlusTwelveDecibels)
{
    struct Case {
        float measured, target, gain;
    };
    // 6 dB gives 10^(6/20) = 1.9953. Differences of 16 and 80 dB both stop at 12 dB, 3.981, while
    // a cut of 10 dB passes unlimited.
    for (const Case c : {Case{-20.0f, -14.0f, 1.9953f}, Case{-30.0f, -14.0f, 3.981072f},
                         Case{-10.0f, -20.0f, 0.31623f}, Case{-14.0f, -14.0f, 1.0f}, Case{-80.0f, 0.0f, 3.981072f}}) {
        SCOPED_TRACE(::testing::Message() << "measured " << c.measured << " target " << c.target);
        GainCompensate fx;
        poweredOn(fx);
        fx.setParameter(GainCompensate::kMeasuredDb, c.measured);
        fx.setParameter(GainCompensate::kTargetDb, c.target);
        // The written value is ignored; the write itself makes the effect compute the readout.
        fx.setParameter(GainCompensate::kGainReadout, 123.0f);
        EXPECT_NEAR(fx.getParameter(GainCompensate::kGainReadout), c.gain, 5e-5f);
        EXPECT_NEAR(runOnes(fx, 1).back(), c.gain, 5e-5f);
    }
}

TEST(GainCompensate, ReadoutHoldsTheGainOfTheLastWriteToIndexThree)
{
    GainCompensate fx;
    fx.setParameter(GainCompensate::kTargetDb, -14.0f);
    fx.setParameter(GainCompensate::kMeasuredDb, -20.0f);
    // The readout stays 0 until the first write to its index, even with both levels set.
    EXPECT_EQ(fx.getParameter(GainCompensate::kGainReadout), 0.0f);
    fx.setParameter(GainCompensate::kGainReadout, 0.0f);
    EXPECT_NEAR(fx.getParameter(GainCompensate::kGainReadout), 1.9953f, 5e-5f);
    fx.setParameter(GainCompensate::kMeasuredDb, -10.0f);
    // Still the old gain, since changing a level does not refresh the readout.
    EXPECT_NEAR(fx.getParameter(GainCompensate::kGainReadout), 1.9953f, 5e-5f);
    EXPECT_EQ(fx.getParameter(GainCompensate::kMeasuredDb), -10.0f);
    EXPECT_EQ(fx.getParameter(GainCompensate::kTargetDb), -14.0f);
    EXPECT_EQ(fx.getParameter(4), 0.0f);
    EXPECT_EQ(fx.getParameter(-1), 0.0f);
}

TEST(GainCompensate, SmoothingGlidesOnePercentPerSampleFromSilenceAfterReset)
{
    GainCompensate fx;
    poweredOn(fx);
    fx.setParameter(GainCompensate::kTargetDb, 6.0f);
    fx.setParameter(GainCompensate::kSmoothing, 1.0f);
    fx.reset();
    EXPECT_EQ(fx.getParameter(GainCompensate::kSmoothing), 0.0f);
    // The reset switched smoothing off, so it has to be set again before the glide can be heard.
    fx.setParameter(GainCompensate::kSmoothing, 1.0f);
    const auto out = runOnes(fx, 1, 100);
    const float target = 1.9952623f;
    // Each sample covers 1% of the remaining distance: first 0.01 of the target, then 0.0199.
    EXPECT_NEAR(out[0], 0.01f * target, 1e-6f);
    EXPECT_NEAR(out[1], (0.01f + 0.99f * 0.01f) * target, 1e-6f);
    // About one time constant after 100 samples.
    EXPECT_NEAR(out[99], (1.0f - std::pow(0.99f, 100.0f)) * target, 1e-4f);
}

} // namespace

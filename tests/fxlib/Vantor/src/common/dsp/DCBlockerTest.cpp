/*
 * Checks the pole that a DCBlocker derives from its corner frequency, and that a constant input
 * decays to nothing and starts afresh after a reset.
 */
#include "Vantor/src/common/dsp/DCBlocker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vantor::Common::DSP::DCBlocker;

TEST(VantorDCBlocker, PoleFollowsTheCornerWithinItsLimits)
{
    struct Row {
        float freq, rate, expected;
    };
    // 5 Hz at 44.1 kHz gives 1 - 2 pi * 5 / 44100 = 0.99929. The other rows hit the limits: 1 kHz
    // would give 0.8575 and is raised to 0.9, and 0.01 Hz is lowered to 0.9999.
    const Row rows[] = {{5.0f, 44100.0f, 0.99929f}, {1000.0f, 44100.0f, 0.9f}, {0.01f, 44100.0f, 0.9999f}};
    for (const Row& r : rows) {
        DCBlocker blocker;
        blocker.configure(r.freq, r.rate);
        EXPECT_NEAR(blocker.pole(), r.expected, 5e-6f) << r.freq;
    }
    DCBlocker blocker;
    EXPECT_EQ(blocker.pole(), 0.995f);
    // With a single argument the value is the pole itself, held to the same limits.
    blocker.configure(0.5f);
    EXPECT_EQ(blocker.pole(), 0.9f);
    blocker.configure(1.5f);
    EXPECT_EQ(blocker.pole(), 0.9999f);
}

TEST(VantorDCBlocker, RemovesAConstantAndResetClearsIt)
{
    DCBlocker blocker;
    blocker.configure(20.0f, 48000.0f);
    std::vector<float> in(48000, 0.5f), out(in.size());
    blocker.processBlock(in.data(), out.data(), 48000);
    EXPECT_EQ(out.front(), 0.5f);
    EXPECT_LT(std::abs(out.back()), 1e-6f);
    blocker.reset();
    blocker.processBlock(in.data(), out.data(), 1);
    EXPECT_EQ(out.front(), 0.5f);
}

} // namespace

/*
 * Checks the smoothing coefficients and single steps of the envelope detector, and the level at
 * which the RMS detector settles on a sine.
 */
#include "Vantor/src/common/dsp/EnvelopeDetector.h"
#include "Vantor/src/common/dsp/RMSDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Vantor::Common::DSP::EnvelopeDetector;
using Vantor::Common::DSP::RMSDetector;

TEST(VantorEnvelopeDetector, CoefficientsUseTheTimesWithTheirFloors)
{
    struct Row {
        float attackMs, releaseMs, rate, attack, release;
    };
    // A coefficient is exp(-2.2 / samples): 1 ms at 44.1 kHz is 44.1 samples, which gives 0.95134.
    // Zero, negative or too short times are raised to 0.1 ms for the attack and 1 ms for the
    // release, so 4.8 and 48 samples at 48 kHz.
    const Row rows[] = {
        {1.0f, 50.0f, 44100.0f, 0.95134f, std::exp(-2.2f / 2205.0f)},
        {0.0f, 0.0f, 44100.0f, std::exp(-2.2f / 4.41f), std::exp(-2.2f / 44.1f)}, // 0.1 ms and 1 ms
        {-5.0f, 0.5f, 48000.0f, std::exp(-2.2f / 4.8f), std::exp(-2.2f / 48.0f)},
    };
    for (const Row& r : rows) {
        EnvelopeDetector d(r.attackMs, r.releaseMs, r.rate);
        EXPECT_NEAR(d.attackCoefficient(), r.attack, 5e-6f);
        EXPECT_NEAR(d.releaseCoefficient(), r.release, 5e-6f);
    }
}

TEST(VantorEnvelopeDetector, FollowsRectifiedInputAndReleasesOnEqualInput)
{
    EnvelopeDetector d(1.0f, 10.0f, 48000.0f);
    // From a level of zero the step leaves (1 - attack) * |-1|, so the sign of the input drops
    // out.
    const float up = d.process(-1.0f);
    EXPECT_FLOAT_EQ(up, 1.0f - d.attackCoefficient());
    // An input equal to the level takes the release coefficient; both leave
    // the level where it is.
    EXPECT_FLOAT_EQ(d.process(up), up);
    d.reset();
    EXPECT_EQ(d.getCurrentLevel(), 0.0f);
    d.process(1.0f);
    const float level = d.getCurrentLevel();
    EXPECT_FLOAT_EQ(d.process(0.0f), level * d.releaseCoefficient());
}

TEST(VantorRMSDetector, SettlesAtTheRootMeanSquare)
{
    RMSDetector d(5.0f, 48000.0f);
    float level = 0.0f;
    // One second is 200 times the 5 ms setting, so the start from zero has died away. Squaring the
    // 440 Hz tone leaves ripple at 880 Hz, for which the tolerance below has to leave room.
    for (int i = 0; i < 48000; ++i)
        level = d.process(0.8f * std::sin(2.0f * static_cast<float>(M_PI) * 440.0f * static_cast<float>(i) / 48000.0f));
    EXPECT_NEAR(level, 0.8f / std::sqrt(2.0f), 0.02f);
    EXPECT_EQ(level, d.getCurrentLevel());
    d.reset();
    EXPECT_EQ(d.getCurrentLevel(), 0.0f);
}

} // namespace

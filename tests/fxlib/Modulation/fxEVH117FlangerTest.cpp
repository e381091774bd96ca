/*
 * Tests a flanger in two ways: by reading the targets its knobs produce, and by listening to
 * silence, an impulse and loud sines sent through one channel. Tests that need a steady delay
 * first run silence, because the delay and depth glide to their targets while audio is processed.
 */
#include "Modulation/fxEVH117Flanger.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class EVH117Test : public ::testing::Test {
protected:
    // The sample rate is a global shared with other tests, so it goes back to 44.1 kHz even after
    // a failed check.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(EVH117Test, ParameterLaws)
{
    auto fx = chorustest::switchedOn<fxEVH117Flanger>(48000.0f);
    // The delay is 4.1 ms plus 4 ms times the knob: 4.1 + 0.6 * 4 = 6.5.
    const struct {
        float value, ms;
    } manual[] = {{0.0f, 4.1f}, {0.6f, 6.5f}, {1.0f, 8.1f}};
    for (const auto& row : manual) {
        fx->setParameter(fxEVH117Flanger::kManual, row.value);
        EXPECT_FLOAT_EQ(fx->manualTarget(), row.ms / 1000.0f) << row.value;
    }
    fx->setParameter(fxEVH117Flanger::kDepth, 1.0f);
    EXPECT_FLOAT_EQ(fx->depthTarget(), 0.004f); // 4 ms of excursion
    const struct {
        float value, hz;
    } rates[] = {{0.0f, 0.01f}, {0.35f, 0.2316f}, {1.0f, 4.872f}};
    for (const auto& row : rates)
        EXPECT_NEAR(fxEVH117Flanger::rateLawHz(row.value), row.hz, 5e-4f) << row.value;
}

TEST_F(EVH117Test, ManualAndDepthLandExactlyOnTheirTargets)
{
    auto fx = chorustest::switchedOn<fxEVH117Flanger>(44100.0f);
    fx->setParameter(fxEVH117Flanger::kManual, 1.0f);
    fx->setParameter(fxEVH117Flanger::kDepth, 0.1f);
    chorustest::runOneChannel(*fx, std::vector<float>(44100, 0.0f));
    // Exact equality is intended: a glide that merely creeps closer could stop a few float steps
    // short of its target.
    EXPECT_EQ(fx->manualSmoothed(), fx->manualTarget());
    EXPECT_EQ(fx->depthSmoothed(), fx->depthTarget());
}

TEST_F(EVH117Test, DryPassesAndTheWetTapIsAddedAtPoint6)
{
    auto fx = chorustest::switchedOn<fxEVH117Flanger>(44100.0f);
    fx->setParameter(fxEVH117Flanger::kDepth, 0.0f);
    fx->setParameter(fxEVH117Flanger::kFeedback, 0.0f);
    fx->setParameter(fxEVH117Flanger::kManual, 0.0f);
    // Two seconds of silence let the delay settle at 4.1 ms, otherwise the tap would still be
    // moving when the impulse arrives.
    chorustest::runOneChannel(*fx, std::vector<float>(88200, 0.0f));
    const auto out = chorustest::runOneChannel(*fx, chorustest::impulse(1000));
    EXPECT_EQ(out[0], 1.0f);
    // The tap at 4.1 ms (180.81 samples) shares the impulse between two
    // samples, 0.6 in all.
    EXPECT_NEAR(out[180] + out[181], 0.6f, 1e-4f);
    // The later sample gets the fraction 0.81 and the earlier one the remaining 0.19, so about
    // 0.486 and 0.114.
    EXPECT_NEAR(out[181] / 0.6f, 0.81f, 1e-3f);
}

TEST_F(EVH117Test, FullFeedbackRingsButStaysBounded)
{
    auto fx = chorustest::switchedOn<fxEVH117Flanger>(44100.0f);
    fx->setParameter(fxEVH117Flanger::kFeedback, 1.0f);
    fx->setParameter(fxEVH117Flanger::kDepth, 1.0f);
    fx->setParameter(fxEVH117Flanger::kRate, 1.0f);
    float loudest = 0.0f;
    for (int second = 0; second < 60; ++second) {
        const auto x = testsig::sine(110.0f * static_cast<float>(1 + second % 5), 1.0f, 44100, 44100.0f);
        for (float v : chorustest::runOneChannel(*fx, x, 512))
            loudest = std::max(loudest, std::fabs(v));
    }
    // Loop gain 0.9: at most 1 + 0.6 / (1 - 0.9).
    EXPECT_LT(loudest, 7.0f);
    // Dry plus a single echo reaches 1 + 0.6 = 1.6 at most, so a louder peak shows that the
    // feedback really builds up.
    EXPECT_GT(loudest, 1.6f);
}

} // namespace

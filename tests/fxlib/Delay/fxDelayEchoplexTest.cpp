/*
 * Checks a tape-style delay effect through its computed targets, its parameter texts and the audio
 * it renders. Each test builds its own effect at a chosen rate with makeOn, sets parameters and
 * tempo, then reads the resulting delay or feeds buffers through runStereo. The two tests that
 * measure echoes first run two seconds of silence, so that gliding values have settled before the
 * signal goes in.
 */
#include "Delay/fxDelayEchoplex.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;
using Fx = fxDelayEchoplex;

class fxDelayEchoplexTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(fxDelayEchoplexTest, DefaultsAndTimeLaws)
{
    auto fx = makeOn<Fx>(44100.0f);
    // Synced: row 9, "1/4d", 1.5 s at the default 60 BPM.
    EXPECT_FLOAT_EQ(fx->targetDelay(), 1.5f * 44100.0f);
    EXPECT_EQ(fx->getParameterText(Fx::kTime), L"1/4d");
    EXPECT_NEAR(fx->feedbackTarget(), 0.75361f, 1e-5f);
    fx->setParameter(Fx::kFeedback, 1.0f);
    EXPECT_NEAR(fx->feedbackTarget(), 0.9744f, 1e-4f);

    // Without sync the same knob gives milliseconds on a curve: a straight line from 80 to 699.26
    // would give 544 at 0.75, not 435.78.
    fx->setParameter(Fx::kTempoSync, 0.0f);
    const struct {
        float knob, ms;
    } times[] = {{0.0f, 80.0f}, {0.75f, 435.78f}, {1.0f, 699.26f}};
    for (const auto& row : times) {
        fx->setParameter(Fx::kTime, row.knob);
        EXPECT_NEAR(fx->targetDelay() / 44100.0f * 1000.0f, row.ms, 0.01f) << row.knob;
    }
    // The loop leaves the knob at 1, hence 699ms; passing a value formats that value instead of
    // the stored one.
    EXPECT_EQ(fx->getParameterText(Fx::kTime), L"699ms");
    EXPECT_EQ(fx->getParameterText(Fx::kTime, 0.0f), L"80ms");
    EXPECT_EQ(fx->getParameterText(Fx::kTempoSync), L"OFF");
    EXPECT_EQ(fx->getParameterText(Fx::kTone, 0.25f), L"2.5");
    EXPECT_EQ(fx->getParameter(8), 0.0f);
}

TEST_F(fxDelayEchoplexTest, LinesFollowTheRateSoLongNotesFitAbove96Kilohertz)
{
    auto fx = makeOn<Fx>(48000.0f);
    // 432480 samples are 9.01 s at 48 kHz, and 1729920 are the same 9.01 s at 192 kHz.
    EXPECT_EQ(fx->lineLength(), 432480);
    // A whole note at 40 BPM, 6 s, at 192 kHz: inside the line, not clamped.
    fx->setBpm(40.0f);
    fx->setParameter(Fx::kTime, 1.0f);
    fx->prepare(192000.0f, fx->maxBlockSize());
    EXPECT_EQ(fx->lineLength(), 1729920);
    EXPECT_FLOAT_EQ(fx->targetDelay(), 6.0f * 192000.0f);
    // Back down to 48 kHz: the shorter line runs from its start.
    fx->prepare(48000.0f, fx->maxBlockSize());
    const auto out = runStereo(*fx, std::vector<float>(4096, 0.5f), std::vector<float>(4096, 0.5f));
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(fxDelayEchoplexTest, BalanceZeroPutsBothEchoesLeftAndKeepsTheRightDry)
{
    auto fx = makeOn<Fx>(48000.0f);
    fx->setParameter(Fx::kBalance, 0.0f);
    fx->setParameter(Fx::kTime, 0.0f);
    fx->setBpm(100.0f); // "1/32": 75 ms at once
    runStereo(*fx, std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.0f)); // balance and gains glide
    std::vector<float> right(24000, 0.0f);
    for (size_t k = 0; k < 2000; ++k)
        right[k] = 0.3f * std::sin(0.05f * static_cast<float>(k));
    // Only the right input carries signal, so whatever comes out on the left is echo, and a right
    // output equal to its input holds none.
    const auto out = runStereo(*fx, std::vector<float>(24000, 0.0f), right);
    double leftEcho = 0.0;
    for (size_t k = 0; k < out.right.size(); ++k) {
        ASSERT_NEAR(out.right[k], right[k], 1e-6f) << k;
        leftEcho += std::fabs(out.left[k]);
    }
    EXPECT_GT(leftEcho, 10.0);
}

TEST_F(fxDelayEchoplexTest, TheFirstEchoIsTheHeadsReadTheRepeatsPassTheLoopFilters)
{
    // Mono: the left line only. Feedback 0: one echo, before the loop
    // filters; feedback on: the repeats lose their highs pass by pass.
    auto fx = makeOn<Fx>(48000.0f);
    fx->setParameter(Fx::kTime, 0.0f);
    fx->setParameter(Fx::kFeedback, 0.9f);
    fx->setBpm(100.0f); // "1/32": 75 ms at once
    runStereo(*fx, std::vector<float>(96000, 0.0f), {});
    std::vector<float> click(48000, 0.0f);
    click[0] = 0.5f;
    const auto out = runStereo(*fx, click, {}).left;
    // 75 ms = 3600 samples per pass.
    auto energyAround = [&](size_t centre) {
        double sum = 0.0;
        // Each window covers 2000 samples, less than the 3600 of a pass, so neighbours never
        // overlap: 3400 to 5400, then 7000 to 9200 less 200.
        for (size_t k = centre - 200; k < centre + 1800; ++k)
            sum += static_cast<double>(out[k]) * out[k];
        return sum;
    };
    const double first = energyAround(3600), second = energyAround(7200), third = energyAround(10800);
    EXPECT_GT(first, second);
    EXPECT_GT(second, third);
    EXPECT_GT(third, 0.0);
}

} // namespace

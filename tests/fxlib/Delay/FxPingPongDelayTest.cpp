/*
 * Follows single impulses through the two delay lines of the ping-pong delay to see when, where
 * and how loud each echo comes out. The tests rely on the default note values, a triplet eighth on
 * the left and a quarter on the right, and use setBpm to make both reads jump to their times.
 * Silence is run first so that the level has settled before any echo is measured. The last test
 * checks that a tempo change empties the lines, then turns to free times.
 */
#include "Delay/FxPingPongDelay.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;

class FxPingPongDelayTest : public ::testing::Test {
protected:
    // Keeps vanishing tails from lingering as denormal numbers while a test runs.
    platform::ScopedFlushToZero ftz_;
};

// Where the stretch's largest magnitude lies.
size_t loudest(const std::vector<float>& s)
{
    // Only a strictly larger magnitude moves the index, so the first of equal peaks wins; an empty
    // stretch gives 0.
    size_t at = 0;
    for (size_t k = 1; k < s.size(); ++k)
        if (std::fabs(s[k]) > std::fabs(s[at]))
            at = k;
    return at;
}

TEST_F(FxPingPongDelayTest, RepeatsBounceFromSideToSide)
{
    auto fx = makeOn<FxPingPongDelay>(48000.0f);
    fx->setParameter(FxPingPongDelay::kFeedback, 0.5f);
    fx->setParameter(FxPingPongDelay::kLevel, 1.0f);
    fx->setBpm(120.0f); // jumps: left "1/8t" 8000 samples, right "1/4" 24000
    ASSERT_EQ(fx->currentDelay(0), 8000.0f);
    ASSERT_EQ(fx->currentDelay(1), 24000.0f);
    runStereo(*fx, std::vector<float>(20000, 0.0f), std::vector<float>(20000, 0.0f)); // the level glides up
    std::vector<float> left(60000, 0.0f), right(60000, 0.0f);
    left[0] = 1.0f;
    const auto out = runStereo(*fx, left, right, 256);
    // Left after the left time, then right after the right time, at the feedback.
    EXPECT_NEAR(out.left[7999], 1.0f, 1e-4f);
    EXPECT_NEAR(out.right[7999 + 24000], 0.5f, 1e-4f);
    EXPECT_NEAR(out.left[7999 + 24000 + 8000], 0.25f, 1e-4f);
    // The search skips sample 0, and the added 1 turns its result back into an index of the full
    // buffer: 7999 + 24000 = 31999.
    EXPECT_EQ(loudest({out.right.begin() + 1, out.right.end()}) + 1, 31999u);
}

TEST_F(FxPingPongDelayTest, MonoBlockAveragesTheTwoEchoes)
{
    auto fx = makeOn<FxPingPongDelay>(48000.0f);
    fx->setParameter(FxPingPongDelay::kFeedback, 0.0f);
    fx->setParameter(FxPingPongDelay::kLevel, 1.0f);
    fx->setBpm(120.0f);
    runStereo(*fx, std::vector<float>(20000, 0.0f), {});
    const auto out = runStereo(*fx, delaytest::impulse(30000), {}, 256).left;
    // In mono both lines hear the impulse. When one echo of 1.0 sounds, the other line is silent,
    // so their average is 0.5.
    EXPECT_NEAR(out[7999], 0.5f, 1e-4f);
    EXPECT_NEAR(out[23999], 0.5f, 1e-4f);
}

TEST_F(FxPingPongDelayTest, SyncedTempoChangeSilencesTheLinesAndLandsOnTheNotes)
{
    auto fx = makeOn<FxPingPongDelay>(48000.0f);
    std::vector<float> x(48000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.5f * std::sin(0.02f * static_cast<float>(k));
    runStereo(*fx, x, x);
    fx->setBpm(100.0f);
    EXPECT_EQ(fx->currentDelay(0), fx->targetDelay(0));
    EXPECT_EQ(fx->currentDelay(1), fx->targetDelay(1));
    // At 100 BPM the longer delay, a quarter, is 28800 samples, so 30000 samples of silence read
    // through everything the lines could still hold.
    const auto out = runStereo(*fx, std::vector<float>(30000, 0.0f), std::vector<float>(30000, 0.0f));
    for (size_t k = 0; k < out.left.size(); ++k)
        ASSERT_EQ(out.left[k] + out.right[k], 0.0f) << k;
    // Free times glide: 10 to 400 ms.
    fx->setParameter(FxPingPongDelay::kTempoSync, 0.0f);
    // The same knob position that picked the triplet eighth is now read as a time in milliseconds.
    EXPECT_EQ(fx->getParameterText(FxPingPongDelay::kLeftTime), L"166ms");
    EXPECT_EQ(fx->getParameterText(FxPingPongDelay::kRightTime, 1.0f), L"400ms");
    EXPECT_EQ(fx->getParameter(-3), 0.0f);
}

} // namespace

/*
 * Checks a modulated delay's mix laws, texts, delay sweep and its restart on a tempo change. The
 * first two tests read values straight from a bare effect, while the last two build one with
 * makeOn and judge the audio that runMono returns. The sweep test relies on loudest to turn each
 * returned click into a lag in samples.
 */
#include "Delay/fxDelayMemoryMan.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;
using Fx = fxDelayMemoryMan;

class fxDelayMemoryManTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(fxDelayMemoryManTest, BlendTradesDryForWet)
{
    Fx fx;
    // Up to 0.75 the dry gain stays at 1 while the wet rises as blend / 0.75, so 0.6 gives 0.8;
    // from there to 1 the wet stays full and the dry falls to 0.
    const struct {
        float blend, dry, wet;
    } rows[] = {{0.0f, 1.0f, 0.0f}, {0.6f, 1.0f, 0.8f}, {0.75f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}};
    for (const auto& row : rows) {
        fx.setParameter(Fx::kBlend, row.blend);
        EXPECT_FLOAT_EQ(fx.dryGain(), row.dry) << row.blend;
        EXPECT_FLOAT_EQ(fx.wetGain(), row.wet) << row.blend;
    }
    fx.setParameter(Fx::kLevel, 0.5f);
    EXPECT_FLOAT_EQ(fx.levelGain(), 1.0f);
    fx.setParameter(Fx::kModRate, 1.0f);
    EXPECT_NEAR(fx.rateTarget(), 3.995f, 1e-3f);
    fx.setParameter(Fx::kModRate, 0.0f);
    EXPECT_FLOAT_EQ(fx.rateTarget(), 0.1f);
}

TEST_F(fxDelayMemoryManTest, TimeTexts)
{
    Fx fx;
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"1/4");
    EXPECT_EQ(fx.getParameterText(Fx::kTime, 1.0f), L"1/1");
    fx.setParameter(Fx::kTempoSync, 0.0f);
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"610ms");
    EXPECT_EQ(fx.getParameterText(Fx::kTime, 0.0f), L"25ms");
    EXPECT_EQ(fx.getParameterText(Fx::kTime, 1.0f), L"1000ms");
    EXPECT_EQ(fx.getParameterText(Fx::kTempoSync), L"OFF");
    // A write to index 7 leaves nothing behind: it still reads 0.
    fx.setParameter(7, 0.9f);
    EXPECT_EQ(fx.getParameter(7), 0.0f);
}

// Where the stretch's largest magnitude lies.
size_t loudest(const std::vector<float>& s, size_t from, size_t to)
{
    // The strict comparison below keeps the earliest of equal peaks, and an empty range returns
    // from itself.
    size_t at = from;
    for (size_t k = from; k < to; ++k)
        if (std::fabs(s[k]) > std::fabs(s[at]))
            at = k;
    return at;
}

TEST_F(fxDelayMemoryManTest, DepthSweepsTheDelayByUpToThreeMilliseconds)
{
    const float rate = 48000.0f;
    for (float depth : {0.0f, 1.0f}) {
        auto fx = makeOn<Fx>(rate);
        fx->setParameter(Fx::kTempoSync, 0.0f);
        fx->setParameter(Fx::kTime, 0.0f); // 25 ms
        fx->setParameter(Fx::kFeedback, 0.0f);
        fx->setParameter(Fx::kBlend, 1.0f);
        fx->setParameter(Fx::kModRate, 1.0f); // about 4 Hz
        fx->setParameter(Fx::kModDepth, depth);
        fx->setBpm(100.0f); // nothing: sync is off
        runMono(*fx, std::vector<float>(480000, 0.0f)); // the glides settle
        ASSERT_EQ(fx->currentDelay(), fx->targetDelay());
        // Clicks every 60 ms, over a whole LFO period: each comes back at
        // 25 ms plus the sweep of the moment.
        std::vector<float> clicks(24000, 0.0f);
        for (size_t k = 0; k + 2880 < clicks.size(); k += 2880)
            clicks[k] = 1.0f;
        const auto out = runMono(*fx, clicks);
        float shortest = 1e9f, longest = 0.0f;
        for (size_t k = 0; k + 2880 < clicks.size(); k += 2880) {
            // The search spans lags of 600 to 1999 samples, around the 1200 of 25 ms and the 1056
            // to 1344 of the full sweep, and ends before the next click at 2880.
            const float lag = static_cast<float>(loudest(out, k + 600, k + 2000) - k);
            shortest = std::min(shortest, lag);
            longest = std::max(longest, lag);
        }
        if (depth == 0.0f) {
            EXPECT_LE(longest - shortest, 1.0f);
        } else {
            EXPECT_GT(longest - shortest, 200.0f); // most of +-144 samples
            // The full swing is 288 samples, but eight clicks need not meet both extremes, hence
            // the loose lower bound.
            EXPECT_LT(longest - shortest, 300.0f);
        }
    }
}

TEST_F(fxDelayMemoryManTest, SyncedTempoChangeClearsTheLineAndJumps)
{
    auto fx = makeOn<Fx>(48000.0f);
    std::vector<float> x(48000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.5f * std::sin(0.02f * static_cast<float>(k));
    runMono(*fx, x);
    fx->setBpm(120.0f);
    EXPECT_EQ(fx->currentDelay(), fx->targetDelay());
    EXPECT_FLOAT_EQ(fx->targetDelay(), 24000.0f);
    // A quarter at 120 BPM is 24000 samples, so 20000 samples of silence end before new input can
    // return; anything loud here would be the old tone left in the line.
    const auto out = runMono(*fx, std::vector<float>(20000, 0.0f));
    for (size_t k = 2000; k < out.size(); ++k)
        ASSERT_LT(std::fabs(out[k]), 1e-4f) << k;
}

} // namespace

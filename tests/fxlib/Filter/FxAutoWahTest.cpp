/*
 * Runs FxAutoWah through its mix, its sweep counter, its frequency limits and out-of-range rates.
 * Knobs set targets, and the values in use glide towards them as audio is processed, so the tests
 * run silence before reading settled values. Several tests read the sweep's state through getters
 * between short runs instead of judging it from the sound.
 */
#include "Filter/FxAutoWah.h"

#include "Common/Taper.h"
#include "platform/ScopedFlushToZero.h"
#include "support/KnobSolve.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(FxAutoWah, MixZeroIsTheDrySignalAndMixOneTheDoubledBandPass)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    const auto in = testsig::guitar(9600, rate);
    auto dry = testsig::makeActive<FxAutoWah>(rate);
    dry->setParameter(FxAutoWah::kMix, 0.0f);
    const auto dryOut = testsig::runMono(*dry, in);
    // Exact equality is meant: at mix 0 the wet path may not add even a rounding error.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(dryOut[i], in[i]) << i;

    // Half and full mix of the same sweep: full = 2 half - dry.
    auto half = testsig::makeActive<FxAutoWah>(rate);
    auto full = testsig::makeActive<FxAutoWah>(rate);
    half->setParameter(FxAutoWah::kMix, 0.5f);
    full->setParameter(FxAutoWah::kMix, 1.0f);
    const auto halfOut = testsig::runMono(*half, in);
    const auto fullOut = testsig::runMono(*full, in);
    // With half = (dry + wet) / 2, doubling it and taking away the dry signal leaves the wet one.
    // This relies on all instances starting their sweeps from the same state.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(fullOut[i], 2.0f * halfOut[i] - in[i], 1e-5f) << i;
}

TEST(FxAutoWah, CounterWrapsEvery44100SamplesAtOneHertz)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<FxAutoWah>(44100.0f);
    // Solves the rate law for 1 Hz, where the taper must give (1 - 0.08) / 4.92 = 0.187.
    fx->setParameter(FxAutoWah::kRate, testsig::knobFor(1.0f, [](float v) { return 4.92f * Taper::law(0, v) + 0.08f; }));
    EXPECT_NEAR(fx->rateTargetHz(), 1.0f, 1e-6f);
    // Lets the rate glide to its target first, or the early periods would have the wrong length.
    testsig::runMono(*fx, std::vector<float>(10000, 0.0f), 1);
    std::vector<long> wraps;
    // One sample per run lets the counter be read after each step. 140000 samples hold 3.17
    // periods of 44100, enough for the three wraps required below.
    for (long i = 0; i < 140000; ++i) {
        testsig::runMono(*fx, std::vector<float>(1, 0.0f), 1);
        if (fx->counter() == 0)
            wraps.push_back(i);
    }
    ASSERT_GE(wraps.size(), 3u);
    for (size_t i = 1; i < wraps.size(); ++i)
        EXPECT_NEAR(static_cast<double>(wraps[i] - wraps[i - 1]), 44100.0, 1.0);
}

TEST(FxAutoWah, LowerAtTopAndUpperAtZeroHoldTheCentreWhileQStillMoves)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto fx = testsig::makeActive<FxAutoWah>(rate);
    fx->setParameter(FxAutoWah::kUpper, 0.0f);
    fx->setParameter(FxAutoWah::kLower, 1.0f);
    EXPECT_FLOAT_EQ(fx->upperTargetHz(), 500.0f);
    // The upper frequency glides with a 2000-sample time constant.
    testsig::runMono(*fx, std::vector<float>(80000, 0.0f));
    // Both start outside the 2 to 4 range, so the first block replaces them.
    float qLow = 10.0f, qHigh = 0.0f;
    for (int b = 0; b < 400; ++b) {
        testsig::runMono(*fx, std::vector<float>(128, 0.0f));
        // The slow glide rests within a float step of 0.0005 of its target.
        EXPECT_NEAR(fx->centreHz(), 500.0f, 0.07f);
        qLow = std::min(qLow, fx->quality());
        qHigh = std::max(qHigh, fx->quality());
    }
    EXPECT_NEAR(qLow, 2.0f, 0.05f);
    EXPECT_NEAR(qHigh, 4.0f, 0.05f);

    // The lower knob moves the upper target with it.
    fx->setParameter(FxAutoWah::kUpper, 0.5f);
    fx->setParameter(FxAutoWah::kLower, 0.0f);
    EXPECT_FLOAT_EQ(fx->upperTargetHz(), 900.0f);
}

TEST(FxAutoWah, NegativeRatesHoldAtTheKnobMinimumSoTheCounterStillWraps)
{
    platform::ScopedFlushToZero ftz;
    for (float v : {-1.0f, -1.0e9f}) {
        auto fx = testsig::makeActive<FxAutoWah>(48000.0f);
        fx->setParameter(FxAutoWah::kRate, v);
        // 0.08 Hz is the rate law with its taper at zero.
        EXPECT_FLOAT_EQ(fx->rateTargetHz(), 0.08f) << v;
    }
    // A negative index changes nothing.
    FxAutoWah fx;
    fx.setParameter(-1, 0.9f);
    EXPECT_FLOAT_EQ(fx.getParameter(0), 0.4f);
}

} // namespace

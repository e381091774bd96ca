/*
 * Checks a delay that sends each repeat through an inverting waveshaper, from its single laws up
 * to rendered sound. The first two tests ask an effect directly for its delay time, level, texts
 * and shaper values. The last two run audio through one built by makeOn and compare what comes out
 * with what went in.
 */
#include "Delay/FxDelayDM3.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;
using Fx = FxDelayDM3;

class FxDelayDM3Test : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(FxDelayDM3Test, TimeLawAndTexts)
{
    Fx fx;
    // A new effect starts at the library's rate, which other tests move.
    fx.prepare(44100.0f, fx.maxBlockSize());
    EXPECT_NEAR(fx.targetDelay() / 44100.0f, 0.357f, 0.001f);
    EXPECT_NEAR(fx.level(), 0.393f, 0.001f);
    EXPECT_EQ(fx.getParameterText(Fx::kTime, 1.0f), L"600ms");
    EXPECT_EQ(fx.getParameterText(Fx::kTime, 0.0f), L"30ms");
    EXPECT_EQ(fx.getParameterText(Fx::kTempoSync), L"OFF");
    fx.setParameter(Fx::kTempoSync, 1.0f);
    EXPECT_EQ(fx.getParameterText(Fx::kTime), L"1/4d");
    // Index 4 holds no value: it reads back 0 even after a write.
    fx.setParameter(4, 0.3f);
    EXPECT_EQ(fx.getParameter(4), 0.0f);
}

TEST_F(FxDelayDM3Test, WaveshaperInvertsAndClampsEveryPass)
{
    Fx fx;
    // At so small an input the curve is still nearly straight, so output over input is its gain
    // there: inverted, and slightly above one.
    EXPECT_NEAR(fx.shape(1e-4f) / 1e-4f, -1.05f, 0.01f);
    // 0.6 s clamped to the 12AX7 curve's ends.
    EXPECT_EQ(fx.shape(100.0f), fx.shape(0.83328f / 0.6f));
    EXPECT_EQ(fx.shape(-100.0f), fx.shape(-0.61768f / 0.6f));
}

TEST_F(FxDelayDM3Test, LevelZeroLeavesTheDrySignalUnchanged)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kLevel, 0.0f);
    const auto in = testsig::guitar(24000, rate);
    const auto out = runMono(*fx, in);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ(out[k], in[k]) << k;
}

TEST_F(FxDelayDM3Test, RepeatsAlternateInPolarity)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kFeedback, 0.8f);
    fx->setParameter(Fx::kLevel, 1.0f);
    fx->setParameter(Fx::kTime, 0.0f); // 30 ms
    runMono(*fx, std::vector<float>(96000, 0.0f)); // the delay glides to its time
    // A short 600 Hz burst: each repeat comes back flipped.
    std::vector<float> in(9000, 0.0f);
    const auto tone = testsig::sine(600.0f, 0.3f, 240, rate);
    std::copy(tone.begin(), tone.end(), in.begin());
    const auto out = runMono(*fx, in);
    // After the settling run this is close to 30 ms x 48000 = 1440 samples. The burst lasts only
    // 240, so the dry sound is over before the first window and the windows at d, 2d and 3d do not
    // overlap. The sign of each sum is the polarity of that repeat.
    const size_t d = static_cast<size_t>(fx->currentDelay());
    auto correlation = [&](size_t from) {
        double sum = 0.0;
        for (size_t k = 0; k < 240; ++k)
            sum += static_cast<double>(out[from + k]) * tone[k];
        return sum;
    };
    EXPECT_LT(correlation(d), 0.0);
    EXPECT_GT(correlation(2 * d), 0.0);
    EXPECT_LT(correlation(3 * d), 0.0);
}

} // namespace

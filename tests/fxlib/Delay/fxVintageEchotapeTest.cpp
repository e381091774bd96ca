/*
 * Checks a tape echo's parameter laws, its line length, its dry path and what a tempo change does
 * to recorded sound. The time knob gives milliseconds while free time is on, as it is by default,
 * and a note length that follows the tempo once it is off. The tests therefore switch that mode
 * before they rely on setBpm. Laws are read back without running audio, while the filter and
 * clearing tests run signals and measure the output.
 */
#include "Delay/fxVintageEchotape.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;
using Fx = fxVintageEchotape;

class fxVintageEchotapeTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(fxVintageEchotapeTest, DefaultsAndLaws)
{
    auto fx = makeOn<Fx>(44100.0f);
    EXPECT_NEAR(fx->targetDelay(), 0.5245f * 44100.0f, 0.05f);
    EXPECT_NEAR(fx->feedback(), 0.88134f, 1e-5f);
    EXPECT_NEAR(fx->wetGain(), 0.6428571f, 1e-6f);
    EXPECT_EQ(fx->dryGain(), 1.0f);
    fx->setParameter(Fx::kFeedback, 1.0f);
    EXPECT_NEAR(fx->feedback(), 1.1260f, 1e-4f);
    fx->setParameter(Fx::kMix, 1.0f);
    EXPECT_EQ(fx->wetGain(), 0.9f);
    EXPECT_EQ(fx->getParameterText(Fx::kTime, 1.0f), L"950ms");
    EXPECT_EQ(fx->getParameterText(Fx::kFreeTime), L"ON");
    // Tempo notes: the knob at 0.54 is row 7, a quarter.
    fx->setParameter(Fx::kFreeTime, 0.0f);
    EXPECT_EQ(fx->getParameterText(Fx::kTime), L"1/4");
    // A quarter of 44100 samples at 44.1 kHz lasts one second, so the tempo in force here is 60
    // BPM.
    EXPECT_FLOAT_EQ(fx->targetDelay(), 44100.0f);
    EXPECT_EQ(fx->getParameter(4), 0.0f);
}

TEST_F(fxVintageEchotapeTest, LineFollowsTheRateAndHoldsTheLongestNote)
{
    auto fx = makeOn<Fx>(48000.0f);
    // The line is 9.01 s long at either rate: 9.01 * 48000 = 432480 and 9.01 * 192000 = 1729920.
    // The 12 s note would need 576000 samples at 48 kHz, so the target has to be held below the
    // line's end.
    EXPECT_EQ(fx->lineLength(), 432480);
    fx->setParameter(Fx::kFreeTime, 0.0f);
    fx->setParameter(Fx::kTime, 1.0f);
    fx->setBpm(20.0f); // a whole note of 12 s: longer than any line
    EXPECT_LT(fx->targetDelay(), static_cast<float>(fx->lineLength()));
    fx->prepare(192000.0f, fx->maxBlockSize());
    EXPECT_EQ(fx->lineLength(), 1729920);
    fx->setBpm(40.0f);
    EXPECT_FLOAT_EQ(fx->targetDelay(), 6.0f * 192000.0f);
}

TEST_F(fxVintageEchotapeTest, DryPathIsLowPassedEvenWithoutEcho)
{
    const float rate = 48000.0f;
    auto fx = makeOn<Fx>(rate);
    fx->setParameter(Fx::kMix, 0.0f);
    const auto low = runMono(*fx, testsig::sine(500.0f, 0.5f, 9600, rate));
    const auto high = runMono(*fx, testsig::sine(20000.0f, 0.5f, 9600, rate));
    EXPECT_NEAR(testsig::rms(low, 4800), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(testsig::rms(high, 4800), 0.5 * 0.5 / std::sqrt(2.0));
}

TEST_F(fxVintageEchotapeTest, TempoChangeClearsTheLineOnlyInTempoMode)
{
    auto fx = makeOn<Fx>(48000.0f);
    std::vector<float> x(48000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.5f * std::sin(0.02f * static_cast<float>(k));
    runMono(*fx, x);
    const double before = fx->currentDelay();
    fx->setBpm(90.0f); // free time: nothing changes
    EXPECT_EQ(fx->currentDelay(), before);
    fx->setParameter(Fx::kFreeTime, 0.0f);
    fx->setBpm(120.0f);
    // No audio runs between setBpm and this check, so the delay has to jump to its target inside
    // the call and not glide there.
    EXPECT_EQ(fx->currentDelay(), fx->targetDelay());
    // Nothing was left on the tape: silence until the input's own echo.
    const auto out = runMono(*fx, std::vector<float>(20000, 0.0f));
    for (size_t k = 200; k < out.size(); ++k)
        ASSERT_LT(std::fabs(out[k]), 1e-4f) << k;
}

} // namespace

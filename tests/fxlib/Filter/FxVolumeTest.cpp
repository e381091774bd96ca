/*
 * Checks the volume pedal's taper and the glide that carries the gain in use towards the taper's
 * target. Setting the knob moves the target at once, while the gain covers 0.1 % of the remaining
 * distance with each sample processed. The tests compare this with the closed form 0.999^n.
 */
#include "Filter/FxVolume.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Returns a pedal whose glide has already begun, so its gain is slightly under 1 instead of at a
// known value; callers read it before predicting from it.
std::unique_ptr<FxVolume> activeVolume()
{
    auto fx = std::make_unique<FxVolume>();
    fx->prepare(48000.0f, fx->maxBlockSize());
    fx->powerOn(true);
    // Past the power switch's fades.
    testsig::runBlocks(*fx, std::vector<float>(1024, 0.0f));
    return fx;
}

TEST(FxVolume, KnobFollowsTheAudioTaper)
{
    FxVolume fx;
    // The taper's top is slightly below unity, so even a fresh pedal at full travel has a short
    // way to glide from 1.
    EXPECT_FLOAT_EQ(fx.targetGain(), 0.99881107f);
    EXPECT_EQ(fx.gainInUse(), 1.0f);
    fx.setParameter(0, 0.5f);
    EXPECT_NEAR(fx.targetGain(), 0.2962f, 5e-5f);
    fx.setParameter(0, 0.0f);
    EXPECT_EQ(fx.targetGain(), 0.0f);
    EXPECT_EQ(fx.getParameterText(0), L"0.0");
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.getParameterText(0), L"5.0");
    fx.setParameter(0, 1.0f);
    EXPECT_EQ(fx.getParameterText(0), L"10.0");
}

TEST(FxVolume, FreshPedalGlidesFromUnityToTheTopOfTheTaper)
{
    platform::ScopedFlushToZero ftz;
    EXPECT_EQ(FxVolume().gainInUse(), 1.0f);
    auto fx = activeVolume();
    const float start = fx->gainInUse();
    EXPECT_LT(start, 1.0f);
    EXPECT_GT(start, 0.999f);
    testsig::runBlocks(*fx, std::vector<float>(512, 0.0f));
    // 512 samples of the glide: T(1) + (start - T(1)) 0.999^512.
    const float expected = 0.99881107f + (start - 0.99881107f) * std::pow(0.999f, 512.0f);
    EXPECT_NEAR(fx->gainInUse(), expected, 2e-6f);
    testsig::runBlocks(*fx, std::vector<float>(20000, 0.0f));
    // The glide rests where a 0.001 step no longer moves a float near 1.
    EXPECT_NEAR(fx->gainInUse(), 0.99881107f, 3.1e-5f);
}

TEST(FxVolume, ZeroFadesBelowMinus60DbAfterAbout6900Samples)
{
    platform::ScopedFlushToZero ftz;
    auto fx = activeVolume();
    fx->setParameter(0, 0.0f);
    // An input of ones makes the output the gain itself. 0.999^n falls to 0.001, which is -60 dB,
    // at n = ln 0.001 / ln 0.999, about 6904, between the two samples checked.
    const std::vector<float> out = testsig::runBlocks(*fx, std::vector<float>(7000, 1.0f), 100);
    EXPECT_NEAR(out[0], 0.999f, 1e-3f);
    EXPECT_GT(20.0 * std::log10(out[6850]), -60.0);
    EXPECT_LT(20.0 * std::log10(out[6950]), -60.0);
    // The glide is smooth: no sample falls by more than 0.1 % of the last.
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GE(out[i], out[i - 1] * 0.9989f);

    // The same value again leaves the glide where it is.
    const float gain = fx->gainInUse();
    fx->setParameter(0, 0.0f);
    EXPECT_EQ(fx->gainInUse(), gain);
}

TEST(FxVolume, ValuesOutsideTheTravelStayWithinTheTaper)
{
    FxVolume fx;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value, gain;
    } cases[] = {{nan, 0.0f}, {-1.0f, 0.0f}, {2.0f, 0.99881107f}, {1.0e9f, 0.99881107f}};
    // Clamping happens on the way to the gain: NaN and negative values give silence, and anything
    // above 1 gives the top of the taper.
    for (const auto& c : cases) {
        fx.setParameter(0, c.value);
        EXPECT_FLOAT_EQ(fx.targetGain(), c.gain) << c.value;
    }
    fx.setParameter(0, 2.0f);
    EXPECT_EQ(fx.getParameter(0), 2.0f) << "the value is stored as given";
}

} // namespace

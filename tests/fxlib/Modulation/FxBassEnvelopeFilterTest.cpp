/*
 * Checks an envelope-driven filter whose corner frequency falls as the input gets louder. The
 * tests read the corner, quality and detector gain after running signals through, since these
 * values glide or follow the level sample by sample. Type codes choose the filter response and how
 * it is mixed with the dry signal. Silence is run first where a changed setting needs time to
 * settle.
 */
#include "Modulation/FxBassEnvelopeFilter.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(FxBassEnvelopeFilter, DefaultsAreAStaticResonantLowPassAt200Hz)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto fx = testsig::makeActive<FxBassEnvelopeFilter>(rate);
    EXPECT_FLOAT_EQ(fx->quality(), 2.0005f);
    EXPECT_EQ(fx->upperHz(), 2000.0f);
    // The detector gain starts at 0 and holds: loud playing never moves it.
    testsig::runMono(*fx, testsig::guitar(24000, rate));
    EXPECT_EQ(fx->cornerHz(), 200.0f);
    // At its corner a low-pass gains its Q; fully wet.
    EXPECT_NEAR(testsig::toneGainDb(*fx, 200.0f, rate), 20.0 * std::log10(2.0005), 0.05);
    // 2000 Hz is a decade above the corner, where a second-order low-pass is down by 40 dB.
    EXPECT_NEAR(testsig::toneGainDb(*fx, 2000.0f, rate), -40.0, 1.0);
}

TEST(FxBassEnvelopeFilter, GainSwitchGlidesTheSweepDepthAndFreezesIt)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto fx = testsig::makeActive<FxBassEnvelopeFilter>(rate);
    // A value above one half lets the detector gain move; the 0.4 set further down stops it again.
    fx->setParameter(FxBassEnvelopeFilter::kGainSwitch, 0.6f);
    testsig::runMono(*fx, std::vector<float>(4800, 0.0f));
    EXPECT_NEAR(fx->detectorGain(), 1.0f, 1e-4f);
    EXPECT_NEAR(fx->cornerHz(), 2000.0f, 0.5f) << "silence: the corner follows 1 - e from the top";
    testsig::runMono(*fx, testsig::sine(100.0f, 0.9f, 4800, rate));
    EXPECT_LT(fx->cornerHz(), 1500.0f) << "a louder level moves it down";

    fx->setParameter(FxBassEnvelopeFilter::kGainSwitch, 0.4f);
    fx->setParameter(FxBassEnvelopeFilter::kDetector, 0.1f);
    // Read after the detector control was changed, so the equality below shows that neither the
    // new setting nor the signal moves the gain while the switch is off.
    const float held = fx->detectorGain();
    testsig::runMono(*fx, testsig::guitar(9600, rate));
    EXPECT_EQ(fx->detectorGain(), held);
}

TEST(FxBassEnvelopeFilter, TypeCodesMixTheFilterWithTheDrySignal)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    const auto in = testsig::guitar(9600, rate);
    // With the mix at 0 these codes must return the input bit for bit.
    for (float type : {0.3f, 0.4f, 0.6f}) {
        auto fx = testsig::makeActive<FxBassEnvelopeFilter>(rate);
        fx->setParameter(FxBassEnvelopeFilter::kType, type);
        fx->setParameter(FxBassEnvelopeFilter::kMix, 0.0f);
        testsig::runMono(*fx, std::vector<float>(2400, 0.0f));
        EXPECT_EQ(testsig::runMono(*fx, in), in) << type;
    }
    // Code 7: the band-pass of code 4 over the full dry signal.
    auto plus = testsig::makeActive<FxBassEnvelopeFilter>(rate);
    auto band = testsig::makeActive<FxBassEnvelopeFilter>(rate);
    plus->setParameter(FxBassEnvelopeFilter::kType, 0.7f);
    band->setParameter(FxBassEnvelopeFilter::kType, 0.4f);
    const auto a = testsig::runMono(*plus, in);
    const auto b = testsig::runMono(*band, in);
    // The first 4800 samples, 0.1 s, are skipped while the settings glide.
    for (size_t i = 4800; i < in.size(); ++i)
        ASSERT_NEAR(a[i], b[i] + in[i], 1e-6f) << i;
}

TEST(FxBassEnvelopeFilter, SwitchesShowFixedLabelsAndQHoldsAtItsMinimum)
{
    FxBassEnvelopeFilter fx;
    const struct {
        int index;
        const wchar_t* label;
    } labels[] = {{1, L"MIX"}, {2, L"DOWN"}, {3, L"LO"}, {6, L"OFF"}};
    // The text ignores the value for these indices, whether it was stored or passed in.
    for (const auto& l : labels) {
        for (float v : {0.3f, 0.4f, 0.6f, 0.7f}) {
            fx.setParameter(l.index, v);
            EXPECT_EQ(fx.getParameterText(l.index), l.label);
            EXPECT_EQ(fx.getParameterText(l.index, v), l.label);
        }
    }
    EXPECT_EQ(fx.getParameterText(4, 0.5f), L"5.0");
    // NaN fails each comparison, so an ordinary range check could let it through; here it has to
    // land on the same floor of 0.001 as a negative value.
    for (float v : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        fx.setParameter(FxBassEnvelopeFilter::kResonance, v);
        EXPECT_FLOAT_EQ(fx.quality(), 0.001f);
    }
}

} // namespace

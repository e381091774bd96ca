/*
 * Checks a ring modulator's carrier and modulator rate laws with their texts, then its behaviour
 * on audio. The laws are static functions and need no instance; the audio tests use an effect
 * already made active. The last test slows the carrier so far that its effect can be measured as a
 * rise and fall in loudness.
 */
#include "Modulation/FxMoogRingModulator.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using R = FxMoogRingModulator;

class RingModulator : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(RingModulator, CarrierByThirdAndRange)
{
    // At both ends of the knob HI is 50 times LO: 30 against 0.6 Hz, 4008.9 against 80.18 Hz. The
    // texts keep three digits, with two decimals below 10, one below 100, none below 1000 and KHz
    // from there.
    const struct {
        float v;
        bool hi;
        float hz;
        const wchar_t* text;
    } rows[] = {{0.0f, false, 0.6f, L"0.60Hz"},     {0.0f, true, 30.0f, L"30.0Hz"},
                {0.333f, false, 2.5f, L"2.50Hz"},   {0.333f, true, 120.0f, L"120Hz"},
                {0.666f, true, 1000.0f, L"1.00KHz"}, {1.0f, true, 4008.9f, L"4.01KHz"},
                {1.0f, false, 80.18f, L"80.2Hz"},   {0.37f, true, 160.38f, L"160Hz"}};
    for (const auto& row : rows) {
        // The tolerance is relative, since the rows run from 0.6 to 4008.9 Hz.
        EXPECT_NEAR(R::carrierHz(row.v, row.hi), row.hz, row.hz * 2e-4f) << row.v << (row.hi ? " HI" : " LO");
        EXPECT_EQ(R::frequencyText(R::carrierHz(row.v, row.hi)), row.text);
    }
}

TEST_F(RingModulator, ModulatorRateQuarterPointsAndTexts)
{
    const std::pair<float, float> rows[] = {{0.0f, 0.1f}, {0.25f, 0.4f}, {0.5f, 1.0f}, {0.75f, 6.4f}, {1.0f, 25.0f}};
    for (auto [v, hz] : rows)
        EXPECT_NEAR(R::modulatorRateHz(v), hz, 1e-5f) << v;
    R fx;
    EXPECT_NEAR(fx.modRateHz(), 8.632f, 1e-4f);
    EXPECT_EQ(fx.getParameterText(R::kModRate), L"8.63Hz");
    EXPECT_EQ(fx.getParameterText(R::kModRate, 1.0f), L"25.0Hz");
    EXPECT_EQ(fx.getParameterText(R::kFrequency), L"160Hz");
    EXPECT_EQ(fx.getParameterText(R::kWave, 0.0f), L"Square");
    EXPECT_EQ(fx.getParameterText(R::kWave, 0.3f), L"Sin");
    EXPECT_EQ(fx.getParameterText(R::kRange), L"HI");
}

TEST_F(RingModulator, RangeSwitchReappliesTheFrequencyAndTheCarrierGlides)
{
    auto fx = testsig::makeActive<R>(48000.0f, 48000);
    EXPECT_NEAR(fx->carrierInUse(), 160.38f, 160.38f * 0.15f); // swept by up to 14.4 %
    fx->setParameter(R::kRange, 0.0f);
    // Only the range was switched, so the new target must come from the stored frequency value,
    // 0.37.
    EXPECT_NEAR(fx->carrierTarget(), R::carrierHz(0.37f, false), 1e-6f);
    testsig::runMono(*fx, std::vector<float>(1, 0.0f));
    // The LO target is below 80.18 Hz, so a jump would fail. One step leaves about 158.8 Hz, and a
    // sweep of 14.4 % takes that no lower than about 136 Hz.
    EXPECT_GT(fx->carrierInUse(), 100.0f); // one step of 1 %
}

TEST_F(RingModulator, NeverWritesItsInputChannel)
{
    auto fx = testsig::makeActive<R>(48000.0f);
    const auto source = testsig::guitar(512, 48000.0f);
    std::vector<float> in = source, out(512);
    float* i = in.data();
    float* o = out.data();
    // Input and output are separate buffers, so a write to the input can't pass for output.
    fx->process(&i, &o, 512);
    EXPECT_EQ(in, source);
}

TEST_F(RingModulator, LowRangeAtFullMixIsASlowSignFlippingTremolo)
{
    auto fx = testsig::makeActive<R>(48000.0f);
    fx->setParameter(R::kRange, 0.0f);
    fx->setParameter(R::kFrequency, 0.0f);
    fx->setParameter(R::kAmount, 0.0f);
    fx->setParameter(R::kMix, 1.0f);
    // A second of silence lets the new settings settle before the tone is measured.
    testsig::runMono(*fx, std::vector<float>(48000, 0.0f));
    // A steady tone: its envelope follows |cos| of the 0.6 Hz carrier, near
    // silent twice per 1.67 s period.
    const auto out = testsig::runMono(*fx, testsig::sine(1000.0f, 0.1f, 96000, 48000.0f));
    double loudest = 0.0, quietest = 1e30;
    // Each window of 2400 samples is 50 ms, 50 whole periods of the tone, so its energy changes
    // with the carrier alone. Even a window that starts right at a null holds only about 1.2 % of
    // the full energy, well under the twentieth asked for below.
    for (size_t from = 0; from + 2400 <= out.size(); from += 2400) {
        double e = 0.0;
        for (size_t t = from; t < from + 2400; ++t)
            e += static_cast<double>(out[t]) * out[t];
        loudest = std::max(loudest, e);
        quietest = std::min(quietest, e);
    }
    EXPECT_GT(loudest, 20.0 * quietest);
}

} // namespace

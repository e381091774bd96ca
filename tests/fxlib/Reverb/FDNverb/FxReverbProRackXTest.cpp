/*
 * Tests a stereo reverb rack with named algorithms, checking derived gains, delays and display
 * texts first and then the sound. makeRack gives a prepared, powered unit at a chosen rate, and
 * run feeds it in blocks of 128, either in place or into separate buffers. Where two outputs are
 * compared with each other, each comes from its own new rack, since a reverb carries its tail from
 * one call to the next.
 */
#include "Reverb/FDNverb/FxReverbProRackX.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using P = FxReverbProRackX;

std::unique_ptr<P> makeRack(float rate = 44100.0f)
{
    auto fx = std::make_unique<P>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    return fx;
}

// Stereo (or mono) blocks of 128 through the rack, in place when asked.
void run(P& fx, std::vector<float>& l, std::vector<float>& r, int channels, bool inPlace,
         std::vector<float>* outL = nullptr, std::vector<float>* outR = nullptr)
{
    // r must be as long as l. Without inPlace both output vectors have to be given, even for one
    // channel, since both pointers are formed before the call.
    const int n = static_cast<int>(l.size());
    for (int done = 0; done < n; done += 128) {
        const int m = std::min(128, n - done);
        float* in[2] = {l.data() + done, r.data() + done};
        float* out[2] = {inPlace ? in[0] : outL->data() + done, inPlace ? in[1] : outR->data() + done};
        fx.process(DravikLib::IFxCommon::ProcessParam{channels, m, in, out, in});
    }
}

TEST(ReverbProRack, DefaultsAfterConstruction)
{
    auto fx = makeRack();
    EXPECT_EQ(fx->algorithm(), 3);
    EXPECT_EQ(fx->getParameterText(P::kAlgorithm), L"Long Plate");
    EXPECT_EQ(fx->getParameterText(P::kPreDelay), L"30ms");
    // 30 ms of 44100 Hz: 0.03 * 44100 = 1323.
    EXPECT_EQ(fx->preDelay(0).delaySamples(), 1323);
    EXPECT_EQ(fx->getParameterText(P::kLowCut), L"-8.00dB");
    EXPECT_EQ(fx->getParameterText(P::kEarlyLevel), L"-4.5dB");
    EXPECT_NEAR(fx->earlyGain(), std::pow(10.0f, -4.5f / 20.0f), 1e-6f);
    EXPECT_NEAR(fx->lateGain(), std::pow(10.0f, -12.0f / 20.0f), 1e-6f);
    // This is 0.1225, which the network turns into 0.01 + 0.1225 * 9.99 = 1.23 s. Likewise the 0.2
    // for the highs becomes 0.01 + 0.2 * 5.99 = 1.21 s.
    EXPECT_FLOAT_EQ(fx->decayArgument(), 0.03f + 0.25f * 0.37f);
    EXPECT_NEAR(fx->network().dcDecaySeconds(), 1.23f, 0.01f);
    EXPECT_FLOAT_EQ(fx->highDecayArgument(), 0.2f);
    EXPECT_NEAR(fx->network().hfDecaySeconds(), 1.21f, 0.01f);
    EXPECT_NEAR(fx->sideGain(), std::pow(10.0f, 6.0f / 20.0f), 1e-6f);
    EXPECT_NEAR(fx->midGain(), std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    EXPECT_EQ(fx->leftGain(), 1.0f);
    EXPECT_EQ(fx->rightGain(), 1.0f);
    EXPECT_EQ(fx->getParameterText(P::kMix), L"25%");
    EXPECT_EQ(fx->getParameterText(P::kWidth), L"50%");
    EXPECT_EQ(fx->getParameterText(P::kEq1Gain), L"+0.00dB");
    EXPECT_EQ(fx->getParameterText(P::kEq1Frequency), L"1010Hz");
    EXPECT_EQ(fx->earlyReflection().tapType(), 1);
    // The offset is 2 ms in whole samples: 88.2 is cut to 88 here, and 48000 Hz gives 96.
    EXPECT_EQ(fx->rightOffset(), 88);
    EXPECT_EQ(makeRack(48000.0f)->rightOffset(), 96);
}

TEST(ReverbProRack, AlgorithmRowsTextsAndStrayIndices)
{
    auto fx = makeRack();
    fx->setParameter(P::kAlgorithm, 0.0f);
    EXPECT_EQ(fx->getParameterText(P::kAlgorithm), L"Ambient Hall");
    EXPECT_EQ(fx->earlySend(), 0.0f);
    EXPECT_NEAR(fx->network().loopGain(), 0.98f, 1e-6f);
    EXPECT_NEAR(fx->network().crossoverHz(), 3240.0f, 0.5f);
    // Ten times the value, cut to a whole number, picks the row: 3.5 gives 3.
    fx->setParameter(P::kAlgorithm, 0.35f);
    EXPECT_EQ(fx->algorithm(), 3);
    fx->setParameter(P::kAlgorithm, 0.8f); // k = 8: nothing changes
    EXPECT_EQ(fx->algorithm(), 3);
    // There is no row 8, so the text falls back to ten times the value, though the algorithm in
    // use is still 3.
    EXPECT_EQ(fx->getParameterText(P::kAlgorithm), L"8.0");
    EXPECT_EQ(fx->getParameterText(P::kAlgorithm, -0.5f), L"-5.0");
    EXPECT_EQ(fx->getParameterText(P::kAlgorithm, 0.75f), L"Studio B");

    // Below the middle the right side is turned down, above it the left. The law works in
    // decibels, hence a gain of 0.5012 and not 0.5 at -6 dB.
    fx->setParameter(P::kBalance, 0.25f);
    EXPECT_NEAR(fx->rightGain(), std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    EXPECT_EQ(fx->getParameterText(P::kBalance), L"R:-6.0dB");
    fx->setParameter(P::kBalance, 0.75f);
    EXPECT_NEAR(fx->leftGain(), std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    EXPECT_EQ(fx->getParameterText(P::kBalance), L"L:-6.0dB");

    // Texts for the low cut and the EQ gains keep three digits (-6.00, -12.0) and frequencies four
    // (20.00, 515.0, 8000), so the decimals shrink as the numbers grow.
    const struct {
        int index;
        float v;
        const wchar_t* text;
    } texts[] = {{P::kLowCut, 0.0f, L"-16.0dB"},   {P::kPreDelay, 0.05f, L"5.0ms"}, {P::kEarlyLevel, 1.0f, L"+9.0dB"},
                 {P::kEq1Gain, 0.0f, L"-12.0dB"},  {P::kEq1Gain, 0.25f, L"-6.00dB"}, {P::kEq2Gain, 1.0f, L"+12.0dB"},
                 {P::kEq1Frequency, 0.0f, L"20.00Hz"}, {P::kEq1Frequency, 0.25f, L"515.0Hz"},
                 {P::kEq2Frequency, 1.0f, L"8000Hz"}};
    for (const auto& t : texts)
        EXPECT_EQ(fx->getParameterText(t.index, t.v), t.text) << t.index << " " << t.v;

    const float before = fx->getParameter(0);
    fx->setParameter(-1, 0.9f);
    fx->setParameter(15, 0.9f);
    EXPECT_EQ(fx->getParameter(0), before);
    // A negative pre-delay reads no further back than none.
    fx->setParameter(P::kPreDelay, -2.0f);
    EXPECT_EQ(fx->preDelay(0).delaySamples(), 0);
}

TEST(ReverbProRack, MixZeroPassesTheInputInPlaceAndMonoWritesOneChannel)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeRack(48000.0f);
    fx->setParameter(P::kMix, 0.0f);
    // Past the power switch's fade-in.
    std::vector<float> warmL(4800, 0.1f), warmR(4800, 0.1f);
    // The fade would scale the dry signal, so the exact comparison below has to wait for its end;
    // 4800 samples are 100 ms.
    run(*fx, warmL, warmR, 2, true);
    std::vector<float> l(4800), r(4800);
    GuitarSignal(48000.0f, 1).fill(l.data(), 4800);
    GuitarSignal(48000.0f, 2).fill(r.data(), 4800);
    const auto l0 = l, r0 = r;
    run(*fx, l, r, 2, true);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);

    // Mono: m late + (1 - m) dry on the first channel, the second untouched.
    fx->setParameter(P::kMix, 0.5f);
    std::vector<float> outL(4800, 0.0f), spare(4800, 3.0f);
    run(*fx, l, r, 1, false, &outL, &spare);
    for (float v : spare)
        ASSERT_EQ(v, 3.0f);
    double differs = 0.0;
    // l still holds the input, as this run wrote elsewhere. What remains after taking off half of
    // it is the reverb's share, which must not be nothing.
    for (size_t i = 0; i < l.size(); ++i)
        differs += std::fabs(outL[i] - 0.5f * l[i]);
    EXPECT_GT(differs, 0.0);
}

TEST(ReverbProRack, InPlaceEqualsSeparateBuffersAndTheMeterReadsSilenceAsItsFloor)
{
    platform::ScopedFlushToZero ftz;
    auto a = makeRack(48000.0f);
    auto b = makeRack(48000.0f);
    std::vector<float> l(9600), r(9600);
    GuitarSignal(48000.0f, 1).fill(l.data(), 9600);
    GuitarSignal(48000.0f, 2).fill(r.data(), 9600);
    std::vector<float> outL(l.size()), outR(l.size());
    // The copies are taken before any processing because the in-place run overwrites its input.
    auto l2 = l, r2 = r;
    run(*a, l, r, 2, false, &outL, &outR);
    run(*b, l2, r2, 2, true);
    EXPECT_EQ(outL, l2);
    EXPECT_EQ(outR, r2);

    float level = 0.0f;
    EXPECT_FALSE(b->getRealtimeData(0, &level, 2));
    EXPECT_TRUE(b->getRealtimeData(0, &level, 4));
    EXPECT_GT(level, -20.0f);
    auto silent = makeRack(48000.0f);
    std::vector<float> z(9600, 0.0f), zr(9600, 0.0f);
    run(*silent, z, zr, 2, true);
    EXPECT_TRUE(silent->getRealtimeData(0, &level, 4));
    EXPECT_EQ(level, -20.0f);
    EXPECT_EQ(silent->realtimeDataSize(0), 4);
    EXPECT_EQ(silent->realtimeDataSize(1), 0);
}

} // namespace

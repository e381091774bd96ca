/*
 * Checks a digital reverb through its settings, its text readouts and its audio output. Each test
 * builds a prepared, powered-on effect of its own, so no setting or tail carries over between
 * tests. Writing the type can rewrite other settings, which makes the order of writes part of what
 * is checked. The audio test feeds a guitar signal in blocks of 128 samples and compares output
 * with input.
 */
#include "Reverb/FxDigitalReverbMod.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using P = FxDigitalReverbMod;

std::unique_ptr<FxDigitalReverbMod> makeReverb(float rate = 44100.0f)
{
    auto fx = std::make_unique<FxDigitalReverbMod>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    return fx;
}

TEST(DigitalReverb, DefaultsAreChamberWithTheLaterDefaultsKept)
{
    auto fx = makeReverb();
    EXPECT_EQ(fx->typeNumber(), 4);
    EXPECT_EQ(fx->getParameterText(P::kType), L"CHAMBER");
    EXPECT_FLOAT_EQ(fx->getParameter(P::kEarlyLevel), 0.5f);
    EXPECT_FLOAT_EQ(fx->getParameter(P::kReverbLevel), 0.5f);
    EXPECT_FLOAT_EQ(fx->roomSizeMin(), 0.75f);
    EXPECT_FLOAT_EQ(fx->roomSizeMax(), 0.85f);
    // Room size 0.3 over CHAMBER's range: argument 0.78, comb feedback 0.9184.
    EXPECT_FLOAT_EQ(fx->network().combFeedback(), 0.28f * (0.75f + 0.1f * 0.3f) + 0.7f);
    EXPECT_FLOAT_EQ(fx->toneHz(), 5000.0f);
    EXPECT_EQ(fx->getParameterText(P::kMix), L"3.0");
}

// One effect goes through the types in turn, so each step starts from what the last one left. Mix
// is written first because the early level of type 5 depends on it: 0.2796 at mix 0.9 and exactly
// 0 at mix 1.
TEST(DigitalReverb, TypeRowsAndTheEarlyLevelRule)
{
    auto fx = makeReverb();
    fx->setParameter(P::kMix, 0.9f);
    fx->setParameter(P::kType, 0.55f);
    EXPECT_EQ(fx->typeNumber(), 5);
    EXPECT_FLOAT_EQ(fx->getParameter(P::kReverbLevel), 0.999f);
    EXPECT_FLOAT_EQ(fx->getParameter(P::kDamping), 0.3f);
    EXPECT_FLOAT_EQ(fx->getParameter(P::kReverbWet), 0.7f);
    EXPECT_NEAR(fx->getParameter(P::kEarlyLevel), 0.2796f, 1e-6f);
    fx->setParameter(P::kMix, 1.0f);
    EXPECT_EQ(fx->getParameter(P::kEarlyLevel), 0.0f);

    fx->setParameter(P::kType, 0.65f);
    EXPECT_EQ(fx->getParameterText(P::kType), L"PLATE");
    EXPECT_NEAR(fx->getParameter(P::kEarlyLevel), 0.0499f, 1e-6f);
    EXPECT_FLOAT_EQ(fx->getParameter(P::kDamping), 0.07f);

    fx->setParameter(P::kType, 0.3f);
    EXPECT_EQ(fx->typeNumber(), 3);
    EXPECT_EQ(fx->getParameterText(P::kType), L"ROOM");
    EXPECT_FLOAT_EQ(fx->getParameter(P::kEarlyLevel), 0.999f);

    // Type 7: no row, the level rule of any other type, the text of PLATE.
    fx->setParameter(P::kDamping, 0.2f);
    // Damping was moved to 0.2 before this write, so a type 7 that set a damping of its own would
    // show below.
    fx->setParameter(P::kType, 0.7f);
    EXPECT_EQ(fx->typeNumber(), 7);
    EXPECT_EQ(fx->getParameterText(P::kType), L"PLATE");
    EXPECT_FLOAT_EQ(fx->getParameter(P::kEarlyLevel), 0.5f);
    EXPECT_FLOAT_EQ(fx->getParameter(P::kDamping), 0.2f);
    EXPECT_FLOAT_EQ(fx->roomSizeMin(), 0.4f);
    // Formats the 0.45 passed in, while the stored type stays 7 with the text PLATE.
    EXPECT_EQ(fx->getParameterText(P::kType, 0.45f), L"CHAMBER");
    EXPECT_EQ(fx->getParameterTypeAndValueList(P::kType).first, 1);
}

TEST(DigitalReverb, StrayValuesKeepTheCombsStable)
{
    auto fx = makeReverb();
    fx->setParameter(P::kType, 0.55f);
    // Far above the 0 to 1 range. With a comb feedback of 1 or more the recirculating signal would
    // not decay.
    fx->setParameter(P::kRoomSize, 5.0f);
    EXPECT_LT(fx->network().combFeedback(), 1.0f);
    fx->setParameter(P::kDamping, -3.0f);
    EXPECT_GE(fx->network().combDamping(), 0.0f);
    fx->setParameter(P::kDamping, std::nanf(""));
    EXPECT_TRUE(std::isfinite(fx->network().combDamping()));
}

TEST(DigitalReverb, MonoWritesOnlyTheFirstChannelAndMixZeroLeavesTheDry)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeReverb();
    const int n = 4096;
    // The 7.0 marks the second output buffer: a mono call that wrote there would change it.
    std::vector<float> x(n), y(n, 0.0f), spare(n, 7.0f);
    GuitarSignal(44100.0f, 3).fill(x.data(), n);
    float* ins[2] = {x.data(), x.data()};
    float* outs[2] = {y.data(), spare.data()};
    for (int done = 0; done < n; done += 128) {
        float* in[2] = {ins[0] + done, ins[1] + done};
        float* out[2] = {outs[0] + done, outs[1] + done};
        fx->process(DravikLib::IFxCommon::ProcessParam{1, 128, in, out, in});
    }
    for (float v : spare)
        ASSERT_EQ(v, 7.0f);
    double wet = 0.0;
    for (int i = 1024; i < n; ++i)
        wet += std::fabs(y[static_cast<size_t>(i)] - x[static_cast<size_t>(i)]);
    EXPECT_GT(wet, 0.0);

    // Mix 0: the wet part falls by 0.9 a block while the dry passes.
    fx->setParameter(P::kMix, 0.0f);
    float level = fx->mixLevel();
    for (int b = 0; b < 3; ++b) {
        float* in[2] = {x.data(), x.data()};
        float* out[2] = {y.data(), spare.data()};
        fx->process(DravikLib::IFxCommon::ProcessParam{1, 128, in, out, in});
        // The factor applies once per 128-sample block, not per sample: three blocks leave 0.9 *
        // 0.9 * 0.9 = 0.729 of the starting level.
        EXPECT_FLOAT_EQ(fx->mixLevel(), level * 0.9f);
        level = fx->mixLevel();
    }
}

TEST(DigitalReverb, EarlyReflectionRingHoldsTheLongestTapAtEveryRate)
{
    for (float rate : {22050.0f, 96000.0f, 176400.0f, 192000.0f}) {
        auto fx = makeReverb(rate);
        for (int k = 0; k < FxDigitalReverbMod::kTaps; ++k)
            EXPECT_LT(fx->tapDelay(k), fx->ringLength()) << rate;
    }
    auto fx = makeReverb(192000.0f);
    // The scaled tap is cut, not rounded: 2250.88 gives 2250.
    EXPECT_EQ(fx->tapDelay(1), static_cast<int>(192000.0f * 517.0f / 44100.0f));
}

} // namespace

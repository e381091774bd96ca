/*
 * Checks the chorus and vibrato modes of the effect from the inside out: first the targets that
 * the knobs set, read without audio, then the bridge that feeds the 11025 Hz delay line, then
 * rendered sound. The audio tests take a running effect from makeActive, set its parameters and
 * push a signal through runMono. Independence from the block length is tested twice, as a count of
 * line samples and as output samples. One test rebuilds the dry path from its separate parts and
 * uses that as the reference.
 */
#include "Modulation/fxBossCE1Chorus.h"
#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltOnePole.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CE1 = fxBossCE1Chorus;

// Puts the shared sample rate back after each test, since the tests here run at rates from 8000 to
// 192000 Hz.
class CE1Test : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(CE1Test, DefaultsAndModeLaws)
{
    CE1 fx;
    EXPECT_EQ(fx.getNumParameters(), 5);
    EXPECT_TRUE(fx.chorusMode());
    EXPECT_FLOAT_EQ(fx.wetTarget(), 0.85f);
    EXPECT_NEAR(fx.allPassAmountTarget(), 0.3003f, 1e-4f);
    EXPECT_NEAR(fx.rateHz(), 0.696f, 5e-4f);
    // The all-pass coefficient is the same at -1 and +1, so one turn of this oscillator sweeps it
    // twice. Half the rate therefore gives one sweep per period of rateHz().
    EXPECT_FLOAT_EQ(fx.allPassOscillator().getRate(), fx.rateHz() * 0.5f);
    EXPECT_FLOAT_EQ(fx.depthTargetSeconds(), 0.002f);
    EXPECT_EQ(fx.lineOscillator().getType(), LFO::triangle);
    EXPECT_EQ(fx.getParameterText(CE1::kMode), L"Chorus");
    EXPECT_EQ(fx.getParameterText(CE1::kLevel), L"4.0");
    EXPECT_EQ(fx.getParameterTypeAndValueList(CE1::kMode), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));

    // The midpoint itself belongs to vibrato, so chorus needs a value above 0.5.
    fx.setParameter(CE1::kMode, 0.5f);
    EXPECT_EQ(fx.getParameterText(CE1::kMode), L"Vibrator");
    EXPECT_FALSE(fx.chorusMode());
    // Vibrato: 9 P(0.3) + 3 Hz, wet v, no all-pass, 0.3 ms of sweep, a sine.
    EXPECT_NEAR(fx.rateHz(), 9.0f * 0.146774f + 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(fx.wetTarget(), 1.0f);
    EXPECT_EQ(fx.allPassAmountTarget(), 0.0f);
    EXPECT_FLOAT_EQ(fx.depthTargetSeconds(), 0.0003f);
    EXPECT_EQ(fx.lineOscillator().getType(), LFO::sine);
}

TEST_F(CE1Test, AllPassCoefficientSwingsAndIsWarpedOffItsDesignRate)
{
    EXPECT_FLOAT_EQ(CE1::allPassCoefficient(0.0f, 44100.0f), -0.71f);
    EXPECT_FLOAT_EQ(CE1::allPassCoefficient(1.0f, 44100.0f), -0.86f);
    EXPECT_FLOAT_EQ(CE1::allPassCoefficient(-1.0f, 44100.0f), -0.86f);
    for (float fs : {48000.0f, 96000.0f, 22050.0f})
        for (double c : {-0.71, -0.86}) {
            // (1 - c) / (1 + c) scales with the sample rate when the corner frequency stays put.
            // For c = -0.71 it is 5.897; at 48000 Hz that becomes 6.418, and turning it back gives
            // -0.730. At 44100 Hz the coefficient comes back unchanged.
            const double t = fs * ((1.0 - c) / (1.0 + c)) / 44100.0;
            EXPECT_NEAR(CE1::allPassCoefficient(c == -0.71 ? 0.0f : 1.0f, fs), (1.0 - t) / (1.0 + t), 2e-6) << fs;
        }
}

TEST_F(CE1Test, TheLineRunsAt11025HzAtEveryBlockLength)
{
    const struct {
        float rate;
        int block;
        // At 44100 Hz four host samples make one line sample, so 512 give exactly 128. The value
        // -1 marks rows where the count varies or is not checked: 512 samples at 48000 Hz come to
        // 117.6.
        int perBlock; // line samples per block, when every block holds the same
    } rows[] = {{44100.0f, 512, 128}, {44100.0f, 1, -1}, {44100.0f, 2, -1}, {48000.0f, 7, -1},
                {48000.0f, 512, -1},  {8000.0f, 4096, -1}, {192000.0f, 128, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.rate << " Hz, blocks of " << row.block);
        auto fx = testsig::makeActive<CE1>(row.rate);
        FixedRateBridge bridge = fx->bridge();
        long total = 0;
        const int blocks = static_cast<int>(row.rate) / row.block;
        std::vector<float> in(static_cast<size_t>(row.block), 0.0f);
        for (int b = 0; b < blocks; ++b) {
            // The count is asked before toInner because it concerns the block about to go in and
            // depends on what earlier blocks left over. With one-sample blocks at 44100 Hz, most
            // blocks yield no line sample.
            const int count = bridge.innerCount(row.block);
            if (row.perBlock >= 0) {
                ASSERT_EQ(count, row.perBlock);
            }
            total += count;
            bridge.toInner(in.data(), row.block);
            bridge.fromInner(in.data(), row.block);
        }
        // One second of host samples (to the block) is 11025 line samples.
        const double seconds = static_cast<double>(blocks) * row.block / row.rate;
        // The duration comes from the whole blocks actually run: at 8000 Hz a single block of 4096
        // is 0.512 s, or 5644.8 line samples. The tolerance of 1 covers the fraction still waiting
        // in the bridge.
        EXPECT_NEAR(static_cast<double>(total), 11025.0 * seconds, 1.0);
    }
}

TEST_F(CE1Test, DelayStaysWithinTheSweepOfEachMode)
{
    const struct {
        // Swing is in line samples: 33.075 is 3 ms at 11025 Hz and 5.5125 is 0.5 ms, either side
        // of a centre of 220.5, or 20 ms.
        float mode, swing;
    } rows[] = {{1.0f, 33.075f}, {0.0f, 5.5125f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        auto fx = testsig::makeActive<CE1>(44100.0f);
        fx->setParameter(CE1::kMode, row.mode);
        fx->setParameter(CE1::kDepth, 1.0f);
        float low = 1e9f, high = -1e9f;
        const std::vector<float> block(64, 0.0f);
        for (int b = 0; b < 44100 * 4 / 64; ++b) {
            testsig::runMono(*fx, block, 64);
            // The first second is left out so that the glide to the new mode and depth does not
            // count.
            if (b > 44100 / 64) {
                low = std::min(low, fx->lastDelay());
                high = std::max(high, fx->lastDelay());
            }
        }
        EXPECT_GE(low, 220.5f - row.swing - 0.01f);
        EXPECT_LE(high, 220.5f + row.swing + 0.01f);
        // A delay that never moved would pass the two limits above, so the sweep must also reach
        // 90 % of its swing on both sides.
        EXPECT_LT(low, 220.5f - 0.9f * row.swing);
        EXPECT_GT(high, 220.5f + 0.9f * row.swing);
    }
}

TEST_F(CE1Test, EveryBlockLengthGivesTheSameWetDelayAndLevel)
{
    for (float fs : {44100.0f, 48000.0f}) {
        const auto in = testsig::guitar(static_cast<int>(fs), fs);
        auto render = [&](int block) {
            // A new effect for each render gives every block length the same starting state.
            auto fx = testsig::makeActive<CE1>(fs);
            return testsig::runMono(*fx, in, block);
        };
        const auto reference = render(128);
        const double level = testsig::rmsDb(reference, 4096);
        for (int block : {1, 2, 7, 4096}) {
            SCOPED_TRACE(::testing::Message() << fs << " Hz, blocks of " << block);
            const auto other = render(block);
            EXPECT_NEAR(testsig::rmsDb(other, 4096), level, 0.5);
            // Level alone would miss a shift in time, so the samples are compared one by one as
            // well.
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR(other[i], reference[i], 1e-5f) << i;
        }
    }
}

TEST_F(CE1Test, VibratoWithoutWetIsTheDryPathAtTheLevelAndLevelZeroIsSilent)
{
    const float fs = 48000.0f;
    auto fx = testsig::makeActive<CE1>(fs);
    fx->setParameter(CE1::kMode, 0.0f);
    fx->setParameter(CE1::kAmount, 0.0f);
    fx->setParameter(CE1::kLevel, 1.0f);
    const auto in = testsig::guitar(60000, fs);
    const auto out = testsig::runMono(*fx, in);
    // The dry path alone: the 20 Hz high-pass and the 12AX7 curve.
    FiltOnePole highPass;
    highPass.setHPF(20.0f, fs);
    AudioNonLinearCurve curve;
    // The gains before and after the curve multiply to 1, so they set how hard the curve is driven
    // without adding gain of their own. The high-pass has to come first: the curve is not linear,
    // so swapping the two would change the result.
    curve.setPreGain(0.5f);
    curve.setPostGain(2.0f);
    curve.poly4SetCurve(0);
    std::vector<float> dry(in.size());
    highPass.HPF_Process(in.data(), dry.data(), static_cast<unsigned>(in.size()));
    curve.poly4BiasProcess(dry.data(), dry.data(), static_cast<unsigned>(in.size()));
    // The level's glide stalls a few float steps short of 1.
    for (size_t i = 40000; i < in.size(); ++i)
        ASSERT_NEAR(out[i], dry[i], 1e-4f * std::fabs(dry[i]) + 1e-7f) << i;

    fx->setParameter(CE1::kLevel, 0.0f);
    // The same effect runs on, so its level glides down from 1; the first 40000 samples, about
    // 0.83 s, are left to that glide.
    const auto silent = testsig::runMono(*fx, in);
    for (size_t i = 40000; i < in.size(); ++i)
        ASSERT_NEAR(silent[i], 0.0f, 1e-6f) << i;
}

} // namespace

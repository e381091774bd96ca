/*
 * Checks two mixers that fold two paths, A in input slots 0 and 1 and B in slots 2 and 3, down to
 * the output. Each test sets knobs, feeds constants or a single impulse through the harness and
 * compares output samples with gains worked out by hand. With two channels a path's slots are
 * summed and then panned linearly; with one channel slots 0 and 2 carry the paths. The recurring
 * 0.49930787 is the fxMixer path gain at its default level, and 1.000002 is the fxMixerStereoOut
 * one.
 */
#include "System/fxMixer.h"
#include "System/fxMixerStereoOut.h"

#include "DualPathHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(fxMixer, LevelLawFromMinusOneHundredToPlusSixDecibels)
{
    struct Row {
        float knob, db;
        const wchar_t* text;
    };
    // The text keeps one decimal below ten decibels and none above, so -6.0326 reads -6.0dB while
    // -25.60 rounds to -26dB. In the first row text and sound differ: it reads -inf, yet the gain
    // is still about -100.1 dB.
    for (const Row r : {Row{0.0f, -100.1f, L"-inf"}, Row{0.25f, -54.73f, L"-55dB"}, Row{0.5f, -25.60f, L"-26dB"},
                        Row{0.76f, -6.0326f, L"-6.0dB"}, Row{1.0f, 5.995f, L"+6.0dB"}}) {
        fxMixer fx;
        fx.setParameter(fxMixer::kLevelA, r.knob);
        EXPECT_EQ(fx.getParameterText(fxMixer::kLevelA), r.text) << r.knob;
        EXPECT_EQ(fx.getParameterText(fxMixer::kLevelB, r.knob), r.text) << r.knob;
        DualPathHarness h(fx);
        h.fill(0, 1.0f);
        h.run(1);
        EXPECT_NEAR(20.0f * std::log10(h.out[0].back()), r.db, 0.01f) << r.knob;
    }
    fxMixer fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixer::kLevelA, 0.0f);
    h.fill(0, 1.0f);
    h.run(1);
    EXPECT_NEAR(h.out[0].back(), 9.8855e-6f, 1e-9f) << "knob 0 still passes the path";
    fx.setParameter(fxMixer::kLevelA, 0.76f);
    h.run(1);
    // The documented gain, to the float rounding of the level law.
    EXPECT_NEAR(h.out[0].back(), 0.49930787f, 3e-6f);
}

TEST(fxMixer, PanTextsCountPercentFromTheCentre)
{
    struct Row {
        float pan;
        const wchar_t* text;
    };
    fxMixer fx;
    // The percentage is cut towards zero, not rounded: 0.495 is half a percent left and reads 0.
    // 0.1f and 0.3f are stored slightly above 0.1 and 0.3, so their distances fall just short of
    // 40 and 20 and read 39L and 19L.
    for (const Row r : {Row{0.5f, L"0"}, Row{0.0f, L"50L"}, Row{1.0f, L"50R"}, Row{0.25f, L"25L"}, Row{0.1f, L"39L"},
                        Row{0.3f, L"19L"}, Row{0.75f, L"25R"}, Row{0.495f, L"0"}}) {
        EXPECT_EQ(fx.getParameterText(fxMixer::kPanA, r.pan), r.text) << r.pan;
        fx.setParameter(fxMixer::kPanB, r.pan);
        EXPECT_EQ(fx.getParameterText(fxMixer::kPanB), r.text) << r.pan;
    }
}

TEST(fxMixer, DelayOfThreeMillisecondsAtEveryRateAndClampedOutsideZeroToOne)
{
    struct Row {
        float rate, value;
        int samples;
        const wchar_t* text;
    };
    // The delay is 3 ms times the value times the rate, cut to whole samples: 0.003 * 44100 =
    // 132.3 gives 132. Values 40 and -2 act and read as 1 and 0, but getParameter still returns
    // the raw number that was set.
    for (const Row r : {Row{44100, 1.0f, 132, L"3.0ms"}, Row{48000, 1.0f, 144, L"3.0ms"}, Row{48000, 0.5f, 72, L"1.5ms"},
                        Row{192000, 1.0f, 576, L"3.0ms"}, Row{44100, 40.0f, 132, L"3.0ms"}, Row{44100, -2.0f, 0, L"0.0ms"}}) {
        SCOPED_TRACE(::testing::Message() << "rate " << r.rate << " value " << r.value);
        fxMixer fx;
        DualPathHarness h(fx, 1024, r.rate);
        fx.setParameter(fxMixer::kDelayB, r.value);
        fx.setParameter(fxMixer::kLevelA, 0.0f);
        EXPECT_EQ(fx.getParameterText(fxMixer::kDelayB), r.text);
        EXPECT_EQ(fx.getParameter(fxMixer::kDelayB), r.value);
        h.in[2][0] = 1.0f;
        h.run(1);
        // Stays -1 if no impulse comes out. At the default level the impulse arrives at about
        // 0.499, well over the 0.1 limit, and the 1024-sample block is long enough for the largest
        // delay of 576.
        int peak = -1;
        for (int i = 0; i < h.n; ++i)
            if (h.out[0][static_cast<size_t>(i)] > 0.1f)
                peak = i;
        EXPECT_EQ(peak, r.samples);
    }
}

TEST(fxMixer, DelayLinesCarryAcrossBlocksAndIgnoreEmptyBlocks)
{
    fxMixer fx;
    DualPathHarness h(fx, 100);
    fx.setParameter(fxMixer::kDelayA, 1.0f); // 132 samples
    h.in[0][50] = 1.0f;
    h.run(1);
    h.fill(0, 0.0f);
    float* none[4] = {};
    // Zero frames with null channel pointers: process must neither touch the buffers nor advance
    // the delay line, or the impulse would miss index 82 of the next block.
    FxCommon::ProcessParam empty{1, 0, none, none, none};
    fx.process(empty);
    h.run(1);
    EXPECT_NEAR(h.out[0][82], 0.49930787f, 3e-6f); // 50 + 132 - 100
    EXPECT_EQ(h.out[0][81], 0.0f);
}

TEST(fxMixer, OneChannelIgnoresThePansAndWritesTheLeftOnly)
{
    fxMixer fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixer::kPanA, 0.0f);
    fx.setParameter(fxMixer::kPanB, 1.0f);
    h.fill(0, 1.0f);
    h.fill(2, 0.5f);
    h.fill(1, 100.0f); // slots 1 and 3 are not read
    h.fill(3, 100.0f);
    // A marker value: if the one-channel path wrote anything to the right output, even zeros, the
    // -7 would be gone.
    std::fill(h.out[1].begin(), h.out[1].end(), -7.0f);
    h.run(1);
    EXPECT_NEAR(h.out[0].back(), 1.5f * 0.49930787f, 3e-6f);
    EXPECT_EQ(h.out[1].back(), -7.0f);
}

TEST(fxMixer, TwoChannelsSumEachPathAndPanItLinearly)
{
    fxMixer fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixer::kPanA, 0.25f);
    fx.setParameter(fxMixer::kPanB, 1.0f);
    h.fill(0, 0.5f);
    h.fill(1, 0.25f);
    h.fill(2, 0.125f);
    h.fill(3, 0.125f);
    h.run(2);
    const float g = 0.49930787f;
    // Path A sums to 0.75 and pan 0.25 sends 0.75 of it left and 0.25 right; path B sums to 0.25
    // and goes wholly right. That gives about 0.2809 left and 0.2184 right.
    EXPECT_NEAR(h.out[0].back(), 0.75f * g * 0.75f, 3e-6f);
    EXPECT_NEAR(h.out[1].back(), 0.25f * g * 0.75f + g * 0.25f, 3e-6f);
}

TEST(fxMixer, OutputsMayBeTheInputBuffers)
{
    fxMixer fx;
    DualPathHarness h(fx);
    h.fill(0, 0.5f);
    h.fill(1, 0.25f);
    h.fill(2, 0.125f);
    h.fill(3, 0.0f);
    float* ins[4] = {h.in[0].data(), h.in[1].data(), h.in[2].data(), h.in[3].data()};
    // The outputs are crossed over onto inputs of both paths, left onto slot 2 and right onto slot
    // 0. A sample's inputs must therefore be read before either of its outputs is written.
    float* outs[2] = {h.in[2].data(), h.in[0].data()};
    FxCommon::ProcessParam p{2, h.n, ins, outs, ins};
    fx.process(p);
    const float g = 0.49930787f;
    EXPECT_NEAR(h.in[2].back(), 0.5f * g * (0.75f + 0.125f), 3e-6f);
    EXPECT_NEAR(h.in[0].back(), 0.5f * g * (0.75f + 0.125f), 3e-6f);
}

TEST(fxMixerStereoOut, LevelLawIsUnityAtTheDefaultAndSilentAtZero)
{
    struct Row {
        float knob, db;
        const wchar_t* text;
    };
    for (const Row r : {Row{0.5f, -19.56f, L"-20 dB"}, Row{0.76f, 1.8119812e-5f, L"+0.0 dB"}, Row{1.0f, 12.03f, L"+12 dB"},
                        Row{0.7f, -3.802f, L"-3.8 dB"}}) {
        fxMixerStereoOut fx;
        fx.setParameter(fxMixerStereoOut::kLevelA, r.knob);
        EXPECT_EQ(fx.getParameterText(fxMixerStereoOut::kLevelA), r.text) << r.knob;
        DualPathHarness h(fx);
        h.fill(0, 1.0f);
        h.run(2);
        // Path A channel 0 alone, centred and halved: 0.25 of the gain on each side.
        EXPECT_NEAR(20.0f * std::log10(4.0f * h.out[0].back()), r.db, 0.01f) << r.knob;
    }
    fxMixerStereoOut fx;
    EXPECT_EQ(fx.getParameterText(fxMixerStereoOut::kLevelB, 0.0f), L"-inf");
    DualPathHarness h(fx);
    h.fill(0, 1.0f);
    h.run(1);
    EXPECT_NEAR(h.out[0].back(), 0.5f * 1.000002f, 3e-6f);
    fx.setParameter(fxMixerStereoOut::kLevelA, 0.0f);
    // Unlike fxMixer, whose knob 0 leaves a tiny gain, this level law mutes completely at 0, so
    // the samples below are compared with exact zero.
    EXPECT_EQ(fx.getParameterText(fxMixerStereoOut::kLevelA), L"-inf");
    h.run(1);
    EXPECT_EQ(h.out[0].back(), 0.0f);
    EXPECT_EQ(h.out[1].back(), 0.0f);
}

TEST(fxMixerStereoOut, TwoMonoPathsBecomeAPannedStereoPair)
{
    fxMixerStereoOut fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixerStereoOut::kPanA, 0.0f);
    fx.setParameter(fxMixerStereoOut::kPanB, 0.75f);
    h.fill(0, 1.0f);
    h.fill(2, 0.5f);
    h.run(1);
    // One-channel paths are panned without the halving that two-channel paths get: left is 1 +
    // 0.25 * 0.5 = 1.125 and right is 0.75 * 0.5 = 0.375, times the gain.
    EXPECT_NEAR(h.out[0].back(), 1.000002f * (1.0f + 0.25f * 0.5f), 3e-6f);
    EXPECT_NEAR(h.out[1].back(), 1.000002f * 0.75f * 0.5f, 3e-6f);
}

TEST(fxMixerStereoOut, StereoPathsAreSummedPannedAndHalved)
{
    fxMixerStereoOut fx;
    DualPathHarness h(fx);
    fx.setParameter(fxMixerStereoOut::kPanA, 0.25f);
    h.fill(0, 0.5f);
    h.fill(1, 0.25f);
    h.fill(2, 0.125f);
    h.fill(3, 0.125f);
    h.run(2);
    const float g = 1.000002f;
    EXPECT_NEAR(h.out[0].back(), 0.5f * (0.75f * g * 0.75f + 0.5f * g * 0.25f), 3e-6f);
    EXPECT_NEAR(h.out[1].back(), 0.5f * (0.25f * g * 0.75f + 0.5f * g * 0.25f), 3e-6f);
}

TEST(fxMixer, ANaNParameterTakesItsDefaultAndFarOutPansStayDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    fxMixer fx;
    for (int index : {fxMixer::kLevelA, fxMixer::kPanA, fxMixer::kDelayA}) {
        const float before = fx.getParameter(index);
        const std::wstring text = fx.getParameterText(index);
        // Moving the knob to 0.3 first tells a return to the default apart from a NaN that is
        // merely ignored, which would leave 0.3 in place.
        fx.setParameter(index, 0.3f);
        fx.setParameter(index, nan);
        EXPECT_EQ(fx.getParameter(index), before) << index;
        EXPECT_EQ(fx.getParameterText(index), text) << index;
        EXPECT_EQ(fx.getParameterText(index, nan), text) << index;
    }
    // Pans far outside 0..1 go through the text formula without an undefined
    // conversion: the percentage saturates.
    EXPECT_EQ(fx.getParameterText(fxMixer::kPanA, 1.0e9f), L"2147483647R");
    // The magnitude saturates before the side letter is added, so the left end shows the same
    // 2147483647 as the right.
    EXPECT_EQ(fx.getParameterText(fxMixer::kPanA, -std::numeric_limits<float>::infinity()), L"2147483647L");
    fx.setParameter(fxMixer::kDelayA, nan);
    DualPathHarness h(fx);
    h.fill(0, 1.0f);
    h.run(1);
    EXPECT_TRUE(std::isfinite(h.out[0].back()));
}

} // namespace

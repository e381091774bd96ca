/*
 * Checks the pedal's stepped drop control, its defaults and its rendered audio against expected
 * values. One helper returns a pedal that has already processed silence, and another feeds it two
 * different guitar signals in blocks of 128 and hands back both outputs. The mix tests set
 * parameters between these two steps, so the changes reach a pedal that is already running. Where
 * the dry signal must come through, the outputs are compared for exact equality.
 */
#include "Modulation/fxDropPitchShifter.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A new pedal at the rate, switched on and run on silence past its power
// fades, in two-channel blocks.
std::unique_ptr<fxDropPitchShifter> makeActive(float rate)
{
    auto fx = std::make_unique<fxDropPitchShifter>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    // Both channels share one input and one output buffer, since the result is thrown away. Four
    // calls of 1024 make 4096 frames.
    std::vector<float> silence(4096, 0.0f), sink(4096);
    float* ins[2] = {silence.data(), silence.data()};
    float* outs[2] = {sink.data(), sink.data()};
    for (int i = 0; i < 4; ++i)
        fx->process(DravikLib::IFxCommon::ProcessParam{2, 1024, ins, outs, ins});
    return fx;
}

TEST(fxDropPitchShifter, DropStepsCompareInDouble)
{
    fxDropPitchShifter fx;
    // The steps are a thousandth apart and change halfway. As a float, 0.0015 lies just above the
    // decimal value and counts as 2, while 0.0075 lies just below it and still counts as 7;
    // compared in float, both would sit exactly on their limits. Values under the range give DROP
    // OFF, and NaN ends on the last step like values over the range.
    const struct {
        float value;
        float semitones;
        const wchar_t* text;
    } rows[] = {{0.0f, 0.0f, L"DROP OFF"},    {0.0004f, 0.0f, L"DROP OFF"}, {0.001f, -1.0f, L"DROP 1"},
                {0.0014f, -1.0f, L"DROP 1"},  {0.0015f, -2.0f, L"DROP 2"},  {0.002f, -2.0f, L"DROP 2"},
                {0.005f, -5.0f, L"DROP 5"},   {0.0075f, -7.0f, L"DROP 7"},  {0.0076f, -12.0f, L"DROP OCT"},
                {1.0f, -12.0f, L"DROP OCT"},  {-1.0f, 0.0f, L"DROP OFF"},   {NAN, -12.0f, L"DROP OCT"}};
    for (const auto& row : rows) {
        fx.setParameter(fxDropPitchShifter::kDrop, row.value);
        EXPECT_EQ(fx.dropSemitones(), row.semitones) << row.value;
        // The stored value and a value passed in must give the same text.
        EXPECT_EQ(fx.getParameterText(fxDropPitchShifter::kDrop), row.text) << row.value;
        EXPECT_EQ(fx.getParameterText(fxDropPitchShifter::kDrop, row.value), row.text) << row.value;
    }
    EXPECT_EQ(fx.getParameterTypeAndValueList(fxDropPitchShifter::kDrop),
              (DravikLib::IFxCommon::TypeAndValueList{
                  1, {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f, 0.008f}}));
}

TEST(fxDropPitchShifter, DefaultsAndIgnoredIndex)
{
    fxDropPitchShifter fx;
    const float defaults[] = {0.89f, 0.6f, 0.89f, 0.6f, 0.0f, 0.7f, 0.5f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(fx.getParameter(i), defaults[i]) << i;
    EXPECT_EQ(fx.getParameterText(fxDropPitchShifter::kMix), L"7.0");
    EXPECT_EQ(fx.upShifter(0).getSemitone(), 12.0f);
    EXPECT_EQ(fx.downShifter(1).getSemitone(), -12.0f);
    // Index 7 is one past the last parameter: the write must be dropped, the read gives 0, and the
    // neighbour at 6 keeps its default.
    fx.setParameter(7, 0.3f);
    EXPECT_EQ(fx.getParameter(7), 0.0f);
    EXPECT_EQ(fx.getParameter(6), 0.5f);
}

// Runs blocks of a guitar signal through the pedal; returns the outputs.
std::vector<std::vector<float>> run(fxDropPitchShifter& fx, int channels, int samples, float rate)
{
    std::vector<std::vector<float>> in = {testsig::guitar(samples, rate, 1), testsig::guitar(samples, rate, 7)};
    // The outputs start at 7.0, so a channel the pedal does not write can be told from one it
    // fills with silence.
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(samples), 7.0f));
    // A remainder shorter than 128 would stay unprocessed at 7.0. The lengths used here, 1024 and
    // 9600, are 8 and 75 whole blocks.
    for (int t = 0; t + 128 <= samples; t += 128) {
        float* ins[2] = {in[0].data() + t, in[1].data() + t};
        float* outs[2] = {out[0].data() + t, out[1].data() + t};
        fx.process(DravikLib::IFxCommon::ProcessParam{channels, 128, ins, outs, ins});
    }
    return out;
}

TEST(fxDropPitchShifter, DropOctaveRunsTheUpperVoiceAtTheInputPitch)
{
    fxDropPitchShifter fx;
    fx.fxOnSampleRateChanged();
    fx.powerOn(true);
    fx.setParameter(fxDropPitchShifter::kDrop, 0.008f);
    run(fx, 2, 1024, 44100.0f);
    for (int side = 0; side < 2; ++side) {
        // The octave drop is added to each voice's own interval: 12 - 12 = 0 for the upper voice
        // and -12 - 12 = -24 for the lower one.
        EXPECT_EQ(fx.upShifter(side).getSemitone(), 0.0f);
        EXPECT_EQ(fx.downShifter(side).getSemitone(), -24.0f);
        EXPECT_EQ(fx.dropShifter(side).getSemitone(), -12.0f);
    }
}

TEST(fxDropPitchShifter, MixZeroPassesTheInput)
{
    platform::ScopedFlushToZero ftz;
    constexpr float rate = 48000.0f;
    for (float drop : {0.0f, 0.003f, 0.008f}) {
        for (int channels : {1, 2}) {
            // A new pedal for each case keeps delay lines and smoothed values of one case out of
            // the next.
            auto fx = makeActive(rate);
            fx->setParameter(fxDropPitchShifter::kDrop, drop);
            fx->setParameter(fxDropPitchShifter::kMix, 0.0f);
            const auto out = run(*fx, channels, 9600, rate);
            const auto left = testsig::guitar(9600, rate, 1), right = testsig::guitar(9600, rate, 7);
            EXPECT_EQ(out[0], left) << "drop " << drop << ", " << channels << " channels";
            if (channels == 2)
                EXPECT_EQ(out[1], right) << "drop " << drop;
            else
                EXPECT_EQ(out[1], std::vector<float>(9600, 7.0f)) << "a mono block writes channel 0 only";
        }
    }
}

TEST(fxDropPitchShifter, MixSetsTheDirectShareOnlyWithADrop)
{
    platform::ScopedFlushToZero ftz;
    constexpr float rate = 48000.0f;
    const auto left = testsig::guitar(9600, rate, 1);
    // Octave voices at 0. Drop off: the mix adds only the (silent) octave
    // voices, the direct stays whole.
    auto off = makeActive(rate);
    for (int i = 0; i < 4; ++i)
        off->setParameter(i, 0.0f);
    off->setParameter(fxDropPitchShifter::kMix, 0.75f);
    EXPECT_EQ(run(*off, 2, 9600, rate)[0], left);
    // A drop at mix 1: no direct, so nothing sounds before the drop voice's
    // latency has passed.
    auto dropped = makeActive(rate);
    for (int i = 0; i < 4; ++i)
        dropped->setParameter(i, 0.0f);
    dropped->setParameter(fxDropPitchShifter::kDrop, 0.003f);
    dropped->setParameter(fxDropPitchShifter::kMix, 1.0f);
    const auto out = run(*dropped, 2, 9600, rate)[0];
    // 700 samples are about 14.6 ms at 48 kHz. The level check after the loop keeps a pedal that
    // stays silent throughout from passing.
    for (int i = 0; i < 700; ++i)
        ASSERT_LT(std::fabs(out[static_cast<size_t>(i)]), 1e-4f) << i;
    EXPECT_GT(testsig::rms(out, 4800), 0.01);
}

} // namespace

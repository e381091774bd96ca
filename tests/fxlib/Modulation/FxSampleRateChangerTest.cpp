/*
 * Checks an effect that resamples its input to one of a set of lower rates, from 44100 down to
 * 2000 Hz. The knob picks a target rate and the running rate glides toward it. The streaming tests
 * compare the output with the input moved by latency(), or with the same input cut into other
 * block lengths. A test at another host rate sets the global first, then calls
 * fxOnSampleRateChanged(), and only then switches the effect on.
 */
#include "Modulation/FxSampleRateChanger.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class SampleRateChangerTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // Switches the reducer on and runs blocks of guitar until the fade-in is
    // over; returns the input and output of the last block.
    static void run(FxSampleRateChanger& fx, int blockSize, int blocks, std::vector<float>& dry, std::vector<float>& out)
    {
        // A new generator for each call: the guitar starts over, while the effect keeps its state
        // from earlier calls.
        GuitarSignal guitar(LibCommon::sampleRate);
        std::vector<float> in(static_cast<size_t>(blockSize));
        out.assign(static_cast<size_t>(blockSize), 0.0f);
        for (int b = 0; b < blocks; ++b) {
            guitar.fill(in.data(), blockSize);
            // Copied before process(), which is handed a writable pointer to the input.
            dry = in;
            float* ins[1] = {in.data()};
            float* outs[1] = {out.data()};
            fx.process(DravikLib::IFxCommon::ProcessParam{1, blockSize, ins, outs, ins});
        }
    }
};

TEST_F(SampleRateChangerTest, StepTableAndText)
{
    FxSampleRateChanger fx;
    EXPECT_EQ(fx.getParameterText(0), L"FS 44100f");
    // A threshold belongs to the lower rate: 0.0499 still gives 44100, 0.05 gives 32000. NaN,
    // which compares false with any number, must land on the last step, 2000.
    const struct {
        float value, rate;
    } rows[] = {{0.0f, 44100.0f}, {0.0499f, 44100.0f}, {0.05f, 32000.0f}, {0.13f, 28000.0f}, {0.2f, 24000.0f},
                {0.27f, 20000.0f}, {0.35f, 16000.0f}, {0.42f, 12000.0f}, {0.5f, 8000.0f},  {0.6f, 6000.0f},
                {0.7f, 4000.0f},   {0.8f, 3000.0f},   {0.9f, 2000.0f},   {1.0f, 2000.0f},  {NAN, 2000.0f}};
    for (const auto& row : rows) {
        fx.setParameter(0, row.value);
        EXPECT_EQ(fx.targetRate(), row.rate) << row.value;
    }
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.getParameterText(0), L"FS 8000f");
    // Given a value, the text is the knob on a scale of ten; without one it is the chosen rate.
    EXPECT_EQ(fx.getParameterText(0, 0.5f), L"5.0");
    // Index 1 must leave the rate alone; taken as the rate knob, 0 would bring back 44100.
    fx.setParameter(1, 0.0f);
    EXPECT_EQ(fx.targetRate(), 8000.0f);
}

// Blocks of guitar through a switched-on reducer: the whole input and output.
struct Streams {
    std::vector<float> in, out;
};

Streams stream(FxSampleRateChanger& fx, int blockSize, int blocks)
{
    Streams s{std::vector<float>(static_cast<size_t>(blockSize * blocks)), {}};
    // Filled in one go, so the signal doesn't depend on how it is cut into blocks.
    GuitarSignal(LibCommon::sampleRate).fill(s.in.data(), static_cast<int>(s.in.size()));
    s.out.assign(s.in.size(), 0.0f);
    for (int b = 0; b < blocks; ++b) {
        // The effect works on a copy, which leaves s.in unchanged as the reference for the delayed
        // comparison.
        std::vector<float> block(s.in.begin() + b * blockSize, s.in.begin() + (b + 1) * blockSize);
        float* ins[1] = {block.data()};
        float* outs[1] = {s.out.data() + b * blockSize};
        fx.process(DravikLib::IFxCommon::ProcessParam{1, blockSize, ins, outs, ins});
    }
    return s;
}

TEST_F(SampleRateChangerTest, FullRateAtTheHostRateIsTheInputDelayed)
{
    FxSampleRateChanger fx;
    fx.powerOn(true);
    // One sample at the lowest step (22.05 host samples) and one more.
    EXPECT_EQ(fx.latency(), 23);
    const Streams s = stream(fx, 128, 20);
    EXPECT_EQ(fx.runningRate(), 44100.0f);
    // Past the switch-on fade.
    for (size_t t = 1280; t < s.in.size(); ++t)
        ASSERT_EQ(s.out[t], s.in[t - 23]) << t;
}

TEST_F(SampleRateChangerTest, FullRateAt48kHzStillResamplesAndFilters)
{
    LibCommon::sampleRate = 48000.0f;
    FxSampleRateChanger fx;
    fx.fxOnSampleRateChanged();
    fx.powerOn(true);
    // The ratio is below 1, so even the top step has to resample at this host rate.
    EXPECT_FLOAT_EQ(44100.0f / 48000.0f, 0.91875f);
    EXPECT_EQ(sampleRateChangerCutoff(44100.0f), 20845.0f);
    const int delay = fx.latency();
    // The lowest step spans 48000 / 2000 = 24 host samples, and one more makes 25.
    EXPECT_EQ(delay, 25);
    const Streams s = stream(fx, 128, 20);
    double error = 0.0, energy = 0.0;
    for (size_t t = 1280; t < s.in.size(); ++t) {
        const double d = s.out[t] - s.in[t - static_cast<size_t>(delay)];
        error += d * d;
        energy += static_cast<double>(s.in[t]) * s.in[t];
    }
    // An exact copy would mean the resampler was passed by; the next line caps the difference at a
    // tenth of the input's energy.
    EXPECT_GT(error, 0.0);
    EXPECT_LT(error, energy * 0.1); // a gentle band limit, not a different signal
}

// The stream is the same whatever the host's block lengths, gliding included.
TEST_F(SampleRateChangerTest, EveryBlockLengthGivesTheSameStream)
{
    LibCommon::sampleRate = 48000.0f;
    auto render = [](const std::vector<int>& lengths) {
        FxSampleRateChanger fx;
        fx.fxOnSampleRateChanged();
        fx.setParameter(FxSampleRateChanger::kRate, 0.75f); // gliding toward 4000 Hz
        fx.powerOn(true);
        // The switch-on fade in blocks of one length for every render.
        stream(fx, 128, 4);
        std::vector<float> in(24000), out(in.size());
        GuitarSignal(48000.0f, 3).fill(in.data(), static_cast<int>(in.size()));
        size_t done = 0;
        for (size_t call = 0; done < in.size(); ++call) {
            // The lengths repeat in turn and the last call is cut to what is left. With {1, 300,
            // 13, 2000}, ten rounds make 23140 samples; then come 1, 300, 13 and a final 546.
            const int n = std::min(lengths[call % lengths.size()], static_cast<int>(in.size() - done));
            float* ins[1] = {in.data() + done};
            float* outs[1] = {out.data() + done};
            fx.process(DravikLib::IFxCommon::ProcessParam{1, n, ins, outs, ins});
            done += static_cast<size_t>(n);
        }
        return out;
    };
    const auto reference = render({128});
    // The comparison is exact, so a glide advanced once per call instead of by sample count would
    // fail.
    for (const auto& lengths : std::vector<std::vector<int>>{{1}, {7}, {4096}, {1, 300, 13, 2000}})
        EXPECT_EQ(render(lengths), reference) << "blocks starting " << lengths[0];
}

TEST_F(SampleRateChangerTest, RunningRateGlidesOnePercentPerGlideStep)
{
    FxSampleRateChanger fx;
    fx.powerOn(true);
    std::vector<float> dry, out;
    run(fx, 256, 2, dry, out); // past the switch-on fade, still at 44100 Hz
    fx.setParameter(0, 0.95f);
    run(fx, 64, 1, dry, out);
    // One block of 64 takes a single step, 1 % of the distance left: 44100 - 0.01 (44100 - 2000) =
    // 43679.
    EXPECT_FLOAT_EQ(fx.runningRate(), 43679.0f);
}

TEST_F(SampleRateChangerTest, ShortBlocksStayFiniteAndWriteTheirOutput)
{
    for (float rate : {22050.0f, 32000.0f, 44100.0f, 96000.0f}) {
        LibCommon::sampleRate = rate;
        FxSampleRateChanger fx;
        fx.fxOnSampleRateChanged();
        // The target is 4000 Hz, where one reduced sample spans about 5.5 host samples at 22.05
        // kHz and 24 at 96 kHz. Once there, many blocks of one or three samples start no new one.
        fx.setParameter(0, 0.7f);
        fx.powerOn(true);
        std::vector<float> dry, out;
        run(fx, 1, 4000, dry, out);
        EXPECT_TRUE(std::isfinite(out[0])) << rate;
        // The same instance goes on with its state from the 4000 single samples; run() returns
        // only the last block, so that is the one tested.
        run(fx, 3, 3000, dry, out);
        for (float v : out)
            EXPECT_TRUE(std::isfinite(v)) << rate;
    }
}

} // namespace

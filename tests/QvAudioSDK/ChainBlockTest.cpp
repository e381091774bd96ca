/*
 * Exercises one chain block at a time: parameter bounds, settings, the spectrum capture, and the
 * guitar and output stages that adapt channel counts. Tests send blocks of samples through Process
 * and compare outputs, return values and log lines. A false return means the block produced
 * nothing, and the output buffers then keep what they held, which the tests show with marker
 * values. The capture tests depend on the number of blocks processed, so a fresh block is built
 * for each of them.
 */
#include "EngineTestSupport.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "GuitarModeling/GuitarTargetTables.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using qv::audioprocessor::SystemParam;
using qv::engine::LogLevel;
using qv::tarn::BlockImpl;
using qv::tarn::kSpectrumDataId;

namespace {

class ChainBlock : public ::testing::Test {
protected:
    void SetUp() override { registerTestEffects(); }

    // Runs `blocks` blocks of the signal (n samples each) through the block.
    static void run(BlockImpl& block, const std::vector<float>& signal, int n, int blocks)
    {
        // The signal must hold at least n samples, as both channels copy its first n for each
        // block; the phase therefore restarts at every block. A failed ASSERT leaves this helper
        // only, and the calling test goes on.
        Block b(n);
        for (int k = 0; k < blocks; ++k) {
            std::copy_n(signal.begin(), n, b.in[0].data);
            std::copy_n(signal.begin(), n, b.in[1].data);
            auto p = b.param();
            ASSERT_TRUE(block.Process(&p));
        }
    }
};

} // namespace

TEST_F(ChainBlock, RefusesParameterIndicesOutOfRange)
{
    BlockImpl block(kGain, nullptr);
    LogCapture log;
    block.setParam(2, 0.9f);
    block.setParam(-1, 0.9f);
    // The effect has two parameters, so 2 is the first index past the end. Reads out of range give
    // 0 or an empty text, and parameter 0 still has its 0.5 afterwards.
    EXPECT_EQ(block.paramValue(2), 0.0f);
    EXPECT_EQ(block.paramValueString(5), "");
    EXPECT_EQ(log.count(LogLevel::Error, "try set parameter index 2 out of bound 2"), 1);
    EXPECT_EQ(log.count(LogLevel::Error, "try set parameter index -1 out of bound 2"), 1);
    EXPECT_EQ(log.count(LogLevel::Error, "try get parameter index 2 out of bound 2"), 1);
    EXPECT_EQ(log.count(LogLevel::Error, "try get param value string, index 5 out of bound"), 1);
    EXPECT_EQ(block.paramValue(0), 0.5f);
    EXPECT_EQ(block.paramValueString(0), "value 0");
}

TEST_F(ChainBlock, ANullSettingsBlockRunsAt44100StereoAndTempo120)
{
    BlockImpl block(kGain, nullptr);
    EXPECT_EQ(block.effect()->channels(), 2);
    Probe probe;
    block.effect()->getRealtimeData(kProbeId, &probe, sizeof(Probe));
    EXPECT_EQ(probe.rate, 44100.0f);
    EXPECT_EQ(probe.bpm, 120.0f);

    // A rate of 0 is reported when the block is built, while the null settings above count as
    // valid defaults.
    SystemParam zero;
    zero.sampleRate = 0;
    LogCapture log;
    BlockImpl broken(kGain, &zero);
    EXPECT_EQ(log.count(LogLevel::Error, "Invalid sample rate: 0"), 1);
}

TEST_F(ChainBlock, FollowsItsSettingsAndPassesBlocksOfAnotherChannelCount)
{
    BlockImpl block(kGain, nullptr);
    SystemParam s;
    s.inChannels = 1;
    s.sampleRate = 48000;
    ASSERT_TRUE(qv::audioprocessor::applySystemParam(s, block));
    // With the input set to one channel the effect itself turns mono, which is why the stereo
    // block below is turned away and its output keeps the 3.
    EXPECT_EQ(block.effect()->channels(), 1);
    Block stereo(8);
    std::fill_n(stereo.out[0].data, 8, 3.0f);
    auto p = stereo.param();
    EXPECT_FALSE(block.Process(&p));
    EXPECT_EQ(stereo.out[0].data[0], 3.0f);
}

TEST_F(ChainBlock, CapturesOnTheEleventhBlockAndAnswersHalfItsLength)
{
    BlockImpl block(kGain, nullptr);
    const auto signal = testsig::sine(1000.0f, 0.5f, 600, 48000.0f);
    AutoBuffer result;
    EXPECT_EQ(block.getRealtimeData(kSpectrumDataId, &result, 0), 0);
    EXPECT_EQ(result.size, 0) << "before any capture the effect answers";

    // Ten blocks leave the size at 0 and the eleventh fills it, so the count is tested from both
    // sides. A 512-sample capture answers 256 floats.
    run(block, signal, 512, 10);
    EXPECT_EQ(block.realtimeDataSize(kSpectrumDataId), 0);
    run(block, signal, 512, 1);
    EXPECT_EQ(block.realtimeDataSize(kSpectrumDataId), 256);
    EXPECT_EQ(block.getRealtimeData(kSpectrumDataId, &result, 0), 0);
    EXPECT_EQ(result.size, 256);

    // 600 samples answer 300 floats, but the transform uses the largest power of two that fits,
    // 512, and so fills just 256 of them.
    run(block, signal, 600, 11);
    EXPECT_EQ(block.realtimeDataSize(kSpectrumDataId), 300);
    // The caller's buffer still has 256 floats from the previous read; it is widened and marked
    // with 7 to show where writing stops.
    result.resizeTo(300);
    std::fill_n(result.data, 300, 7.0f);
    block.getRealtimeData(kSpectrumDataId, &result, 0);
    EXPECT_NE(result.data[255], 7.0f);
    EXPECT_EQ(result.data[256], 7.0f) << "floats past the power-of-two spectrum keep their values";
    EXPECT_EQ(result.data[299], 7.0f);
}

TEST_F(ChainBlock, AFullScaleSineOnABinReadsMinus12dBAndReadingTwiceGivesTheSame)
{
    BlockImpl block(kGain, nullptr);
    const float rate = 48000.0f;
    const int n = 1024;
    const int bin = 32;
    // 32 * 48000 / 1024 is 1500 Hz, exactly 32 periods in the block, so no energy leaks beyond
    // what the window spreads.
    const auto signal = testsig::sine(static_cast<float>(bin) * rate / n, 1.0f, n, rate);
    run(block, signal, n, 11);
    AutoBuffer first, second;
    block.getRealtimeData(kSpectrumDataId, &first, 0);
    block.getRealtimeData(kSpectrumDataId, &second, 0);
    ASSERT_EQ(first.size, n / 2);
    // A sine of amplitude 1 puts half its height in the positive-frequency bin, and the Hann
    // window's mean halves that again: 0.25, or about -12.04 dB. Each neighbour gets half of it,
    // about -18.06 dB.
    EXPECT_NEAR(first.data[bin], 20.0 * std::log10(0.25), 0.01);
    EXPECT_NEAR(first.data[bin - 1], 20.0 * std::log10(0.125), 0.01) << "the Hann window's neighbour bins";
    for (int k = 0; k < n / 2; ++k)
        ASSERT_EQ(first.data[k], second.data[k]) << "the capture is not windowed in place";
}

TEST_F(ChainBlock, GuitarModelingWidensMonoAndRecordsThePeak)
{
    SystemParam mono;
    mono.inChannels = 1;
    qv::tarn::GuitarModelingImpl block(kGain, nullptr);
    qv::audioprocessor::applySystemParam(mono, block);
    Block b(4, 1, 2);
    const float samples[] = {0.1f, -0.8f, 0.3f, 0.2f};
    std::copy_n(samples, 4, b.in[0].data);
    // The right output starts shorter than the block, so the stage has to size it to 4 samples as
    // well as fill it.
    b.out[1].resizeTo(2);
    auto p = b.param();
    ASSERT_TRUE(block.Process(&p));
    // The peak is taken from absolute values: -0.8 counts for more than the largest positive
    // sample, 0.3.
    EXPECT_EQ(block.inputPeak(), 0.8f);
    EXPECT_EQ(b.outCopy(0), std::vector<float>(samples, samples + 4));
    EXPECT_EQ(b.outCopy(1), b.outCopy(0));

    // A block the effect cannot take passes on rather than replaying the
    // previous output.
    Block stereo(4);
    std::fill_n(stereo.out[0].data, 4, 5.0f);
    auto q = stereo.param();
    EXPECT_FALSE(block.Process(&q));
    EXPECT_EQ(stereo.out[0].data[0], 5.0f);
}

// The stage forwards the page's calls to the library's guitar-modelling
// effect: a loaded response makes it valid for its pickup, and Play runs the
// correction on the next blocks.
TEST_F(ChainBlock, GuitarModelingStageTakesAResponseAndPlaysIt)
{
    qv::tarn::GuitarModelingImpl block("GuitarModeling", nullptr);
    block.activate();
    EXPECT_EQ(block.paramCount(), 15);
    // The default response is a bare array of kGuitarResponseBins floats, and the calls below take
    // lengths in bytes, hence the sizeof factors.
    std::vector<float> response(defaultFreqResponse(3), defaultFreqResponse(3) + kGuitarResponseBins);
    ASSERT_TRUE(block.setBinaryData(0, response.data(), static_cast<int>(response.size() * sizeof(float))));
    float valid = 0.0f;
    ASSERT_TRUE(block.getRealtimeData(5, &valid, sizeof valid));
    EXPECT_EQ(valid, 1.0f);
    std::vector<float> back(kGuitarResponseBins);
    ASSERT_TRUE(block.getBinaryData(0, back.data(), static_cast<int>(back.size() * sizeof(float))));
    EXPECT_EQ(back, response);

    const int n = 256;
    std::vector<float> tone(n);
    for (int i = 0; i < n; ++i)
        tone[static_cast<size_t>(i)] = 0.1f * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / 44100.0f);
    Block b(n);
    // The input is copied in afresh each time, and the lambda leaves the last output in b for the
    // comparisons.
    const auto play = [&] {
        std::copy(tone.begin(), tone.end(), b.in[0].data);
        std::copy(tone.begin(), tone.end(), b.in[1].data);
        auto p = b.param();
        EXPECT_TRUE(block.Process(&p));
    };
    for (int k = 0; k < 4; ++k) // past the power switch's fade
        play();
    EXPECT_EQ(b.outCopy(0), tone) << "Reset passes the input on";
    block.setParam(0, 1.0f);
    EXPECT_EQ(block.paramValue(0), 1.0f);
    // A hundred blocks are 25600 samples, a little over half a second at 44100 Hz, which gives the
    // correction time to show in the output.
    for (int k = 0; k < 100; ++k)
        play();
    EXPECT_NE(b.outCopy(0), tone) << "Play corrects the guitar";
}

TEST_F(ChainBlock, OutputGainFoldsStereoIntoAMonoEffect)
{
    qv::tarn::OutputGainImpl block(kGain, nullptr);
    SystemParam s;
    s.outChannels = 1;
    qv::audioprocessor::applySystemParam(s, block);
    ASSERT_EQ(block.effect()->channels(), 1);
    Block b(4, 2, 1);
    b.fill(0.5f, 0.25f);
    auto p = b.param();
    ASSERT_TRUE(block.Process(&p));
    // The two channels are averaged, not summed: (0.5 + 0.25) / 2 = 0.375.
    EXPECT_EQ(b.out[0].data[2], 0.375f);

    // The effect is mono now, so a block that asks for two outputs is refused.
    Block wrongBus(4, 2, 2);
    auto q = wrongBus.param();
    EXPECT_FALSE(block.Process(&q));
}

TEST_F(ChainBlock, AllocatesNothingWhileProcessingAndCapturingUpToThePreparedMaximum)
{
    SystemParam s;
    s.maxBlockSize = 1024;
    BlockImpl block(kGain, &s);
    qv::tarn::OutputGainImpl output(kMonoGain, &s);
    SystemParam mono = s;
    mono.outChannels = 1;
    qv::audioprocessor::applySystemParam(mono, output);
    Block b(1024, 2, 1);
    b.fill(0.1f, 0.2f);
    // Forty blocks go well past the eleventh, where a capture happens. Even rounds use the full
    // 1024 and odd ones vary, for example 54 at k = 1 and 66 at k = 29; the remainder plus 1 stays
    // within 1 to 1024.
    for (int k = 0; k < 40; ++k) {
        const int n = k % 2 == 0 ? 1024 : (16 + 37 * k) % 1024 + 1;
        for (auto* set : {&b.in, &b.out, &b.group})
            for (auto& buffer : *set)
                buffer.size = n;
        auto p = b.param();
        // The same buffers serve both blocks: the stereo gain is told of two outputs and the mono
        // output stage of one.
        p.outChannels = 2;
        // Counting starts after the parameters are made, so it covers the two Process calls and
        // nothing of the test's own work.
        AllocationScope scope;
        block.Process(&p);
        p.outChannels = 1;
        output.Process(&p);
        ASSERT_EQ(scope.count(), 0u) << "block " << k << " of " << n;
    }
    for (auto* set : {&b.in, &b.out, &b.group})
        for (auto& buffer : *set)
            buffer.size = 1024;
}

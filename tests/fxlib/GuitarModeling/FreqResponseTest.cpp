/*
 * Feeds test signals to a spectrum analyser block by block and reads back its maximum per bin, its
 * noise floor and its longest silent and sounding runs. Input is brought to 44.1 kHz, collected
 * until a hop of 2048 samples is waiting, then analysed as one 4096-point frame. Measurements
 * build up over the calls until reset() clears them, so a test sets the rate and resets before it
 * feeds anything.
 */
#include "GuitarModeling/FreqResponse.h"

#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Bins are spaced by the internal 44.1 kHz rate whatever the host rate is: about 10.77 Hz, so bin
// 100 lies near 1076.7 Hz.
constexpr float kBinHz = 44100.0f / 4096.0f;

std::vector<float> maxResponse(const FreqResponse& fr)
{
    std::vector<float> v(2048);
    fr.getMaxFreqResponse(v.data(), 2048);
    return v;
}

// Returns a copy, so a test can keep one frame's floor and compare it with the next.
std::vector<float> noiseFloor(const FreqResponse& fr)
{
    std::vector<float> v(2048);
    fr.getNoiseFloorFreqResponse(v.data(), 2048);
    return v;
}

// The last block carries what is left: 132300 samples in blocks of 512 make 258 full blocks and
// one of 204. The block length must be above 0, or the loop would not advance. A second call
// continues the same stream.
void feed(FreqResponse& fr, const std::vector<float>& s, int block)
{
    for (size_t start = 0; start < s.size(); start += static_cast<size_t>(block))
        fr.analyze(s.data() + start, static_cast<int>(std::min(s.size() - start, static_cast<size_t>(block))));
}

// Leaves the maximum block size at its default; a test with longer blocks sets it itself.
std::unique_ptr<FreqResponse> analyser(float rate)
{
    auto fr = std::make_unique<FreqResponse>();
    fr->setSampleRate(rate);
    fr->reset();
    return fr;
}

} // namespace

TEST(FreqResponse, ResetClearsMaximumToZeroAndNoiseFloorToOneAndCopiesAtMostAllBins)
{
    auto fr = analyser(44100.0f);
    feed(*fr, testsig::guitar(44100 * 3, 44100.0f), 512);
    const auto measured = maxResponse(*fr);
    // Makes sure there is something to clear before the reset is judged.
    ASSERT_GT(*std::max_element(measured.begin(), measured.end()), 0.0f);
    fr->reset();
    for (float v : maxResponse(*fr))
        ASSERT_EQ(v, 0.0f);
    for (float v : noiseFloor(*fr))
        ASSERT_EQ(v, 1.0f);
    EXPECT_EQ(fr->getMaxSilenceTime(), 0.0f);
    EXPECT_EQ(fr->getMaxNonSilenceTime(), 0.0f);

    struct Case {
        int count, copied;
    } cases[] = {{100, 100}, {5000, 2048}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        // The filler -7 differs from both reset values, so counting zeros and ones tells how many
        // bins were written: 5000 is cut to 2048, and 0 or -3 writes none.
        std::vector<float> dst(5000, -7.0f), floorDst(5000, -7.0f);
        fr->getMaxFreqResponse(dst.data(), c.count);
        fr->getNoiseFloorFreqResponse(floorDst.data(), c.count);
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 0.0f), c.copied) << c.count;
        EXPECT_EQ(std::count(floorDst.begin(), floorDst.end(), 1.0f), c.copied) << c.count;
    }
}

// A sine on bin k of amplitude a reads a N / 4 there through the Hann window
// (a N / 8 on both neighbours), at every host rate once resampled (in blocks
// that resample to a whole number of samples: 640 at 48 kHz gives 588).
TEST(FreqResponse, SineOnAnExactBinReadsItsWindowedDftMagnitude)
{
    for (float rate : {44100.0f, 48000.0f}) {
        auto fr = analyser(rate);
        const int bin = 100;
        // A frequency exactly on a bin fits a whole number of periods into the frame, so the
        // window spreads it to the two neighbours only.
        feed(*fr, testsig::sine(static_cast<float>(bin) * kBinHz, 0.5f, static_cast<int>(rate), rate), 640);
        const auto m = maxResponse(*fr);
        const auto peak = std::max_element(m.begin(), m.end()) - m.begin();
        EXPECT_EQ(peak, bin) << rate;
        const float tolerance = rate == 44100.0f ? 0.002f : 0.01f;
        // The expected peak is 512 and each neighbour 256. The tolerance is 0.2 % without
        // resampling, about 1 at the peak, and 1 % with it.
        EXPECT_NEAR(m[bin], 0.5f * 4096.0f / 4.0f, 512.0f * tolerance) << rate;
        EXPECT_NEAR(m[bin + 1], 0.5f * 4096.0f / 8.0f, 256.0f * tolerance) << rate;
        EXPECT_NEAR(m[bin - 1], 0.5f * 4096.0f / 8.0f, 256.0f * tolerance) << rate;
    }
}

// A frame is analysed once 2048 samples at 44.1 kHz are waiting; resampled
// block lengths are count * 44100 / rate rounded half away from zero (512 at
// 48 kHz gives 470; 80 gives 73.5, so 74).
TEST(FreqResponse, FirstFrameWaitsForOneHopOfResampledSamples)
{
    struct Case {
        float rate;
        int block;
        int firstFrameBlock; // 1-based block after which the first frame exists
    } cases[] = {{44100.0f, 512, 4}, {44100.0f, 100, 21}, {48000.0f, 512, 5}, {48000.0f, 80, 28}, {96000.0f, 512, 9}};
    // The first frame comes with the block that brings the total to 2048: 100-sample blocks hold
    // 2000 after 20 and 2100 after 21; at 96 kHz 512 samples become 235, giving 1880 after 8 and
    // 2115 after 9.
    for (const auto& c : cases) {
        auto fr = analyser(c.rate);
        // One block more than expected, so a frame that comes late is reported by its number
        // instead of as 0.
        const auto tone = testsig::sine(1000.0f, 0.5f, c.block * (c.firstFrameBlock + 1), c.rate);
        int firstFrame = 0;
        for (int b = 1; b <= c.firstFrameBlock + 1 && firstFrame == 0; ++b) {
            fr->analyze(tone.data() + (b - 1) * c.block, c.block);
            const auto m = maxResponse(*fr);
            if (*std::max_element(m.begin(), m.end()) > 0.0f)
                firstFrame = b;
        }
        EXPECT_EQ(firstFrame, c.firstFrameBlock) << c.rate << " Hz, block " << c.block;
    }
}

TEST(FreqResponse, NoiseFloorWaitsTwentyFiveFramesThenOnlyFalls)
{
    auto fr = analyser(44100.0f);
    const auto signal = testsig::guitar(2048 * 60, 44100.0f);
    std::vector<float> previous = noiseFloor(*fr);
    bool fell = false;
    for (int f = 1; f <= 60; ++f) {
        // Each call brings exactly one hop, so f is also the number of frames analysed.
        fr->analyze(signal.data() + (f - 1) * 2048, 2048);
        const auto now = noiseFloor(*fr);
        if (f < 25) {
            ASSERT_TRUE(std::all_of(now.begin(), now.end(), [](float v) { return v == 1.0f; })) << f;
        } else {
            for (size_t k = 0; k < now.size(); ++k)
                ASSERT_LE(now[k], previous[k]) << "frame " << f << " bin " << k;
            fell = fell || now != previous;
        }
        if (f == 25) {
            // The quietest bins of the average fall below 1, the loudest stay.
            EXPECT_LT(*std::min_element(now.begin(), now.end()), 1.0f);
            EXPECT_EQ(*std::max_element(now.begin(), now.end()), 1.0f);
        }
        previous = now;
    }
    EXPECT_TRUE(fell);
}

TEST(FreqResponse, LongestSilentAndSoundingRunsInSecondsAtEveryRate)
{
    for (float rate : {44100.0f, 96000.0f}) {
        auto fr = analyser(rate);
        const int block = 128;
        // The resampled length of a block: 128 at 44.1 kHz, and 58.8 rounded to 59 at 96 kHz. The
        // silence then takes 688 or 1493 blocks, rounded up so that the 43rd frame is complete.
        const int perBlock = static_cast<int>(std::lround(block * 44100.0 / rate));
        // Just enough silence for 43 frames, then sound for 20, then a
        // shorter silence.
        const int silentBlocks = (43 * 2048 + perBlock - 1) / perBlock;
        feed(*fr, std::vector<float>(static_cast<size_t>(silentBlocks * block), 0.0f), block);
        EXPECT_NEAR(fr->getMaxSilenceTime(), 1.997f, 0.0005f) << rate;
        EXPECT_FLOAT_EQ(fr->getMaxSilenceTime(), 43.0f * 2048.0f / 44100.0f) << rate;
        EXPECT_EQ(fr->getMaxNonSilenceTime(), 0.0f);

        const int loudSamples = static_cast<int>(20 * 2048 * rate / 44100.0f);
        feed(*fr, testsig::sine(440.0f, 0.5f, loudSamples, rate), block);
        // Half the first silence, about 21 frames, so the longest silent run must stay at 43.
        feed(*fr, std::vector<float>(static_cast<size_t>(silentBlocks * block / 2), 0.0f), block);
        EXPECT_FLOAT_EQ(fr->getMaxSilenceTime(), 43.0f * 2048.0f / 44100.0f) << rate;
        const float sounding = fr->getMaxNonSilenceTime();
        // A frame spans two hops, so those across the start or end of the tone can fall on either
        // side; one frame of play is allowed each way.
        EXPECT_GE(sounding, 19.0f * 2048.0f / 44100.0f) << rate;
        EXPECT_LE(sounding, 21.0f * 2048.0f / 44100.0f) << rate;
    }
}

// The 8192-sample ring is fed in pieces: one block of 16384 samples, more
// than the ring holds, measures exactly what 128-sample blocks measure.
TEST(FreqResponse, OneLongBlockMeasuresAsShortBlocks)
{
    // 65536 samples are 32 frames, past the 25 the noise floor waits for, so the floors compared
    // below have started to move.
    const auto signal = testsig::guitar(16384 * 4, 44100.0f);
    auto whole = analyser(44100.0f);
    whole->setMaxBlockSize(16384);
    auto pieces = analyser(44100.0f);
    feed(*whole, signal, 16384);
    feed(*pieces, signal, 128);
    EXPECT_EQ(maxResponse(*whole), maxResponse(*pieces));
    EXPECT_EQ(noiseFloor(*whole), noiseFloor(*pieces));
    EXPECT_EQ(whole->getMaxNonSilenceTime(), pieces->getMaxNonSilenceTime());
    EXPECT_EQ(whole->getMaxSilenceTime(), pieces->getMaxSilenceTime());
    // Rules out two analysers that agree because neither measured anything.
    EXPECT_GT(whole->getMaxNonSilenceTime(), 0.0f);
}

TEST(FreqResponse, AnalysingAllocatesNothingAtAnyPreparedBlockLength)
{
    for (float rate : {44100.0f, 48000.0f, 22050.0f}) {
        auto fr = std::make_unique<FreqResponse>();
        fr->setMaxBlockSize(2048);
        fr->setSampleRate(rate);
        fr->reset();
        // Built before the scope opens, so that its own allocation is not counted.
        const auto signal = testsig::guitar(2048 * 8, rate);
        AllocationScope scope;
        size_t at = 0;
        // Lengths jump between the shortest and the longest prepared. The start wraps at the
        // signal's size less 2048, so even the longest block ends inside the signal.
        for (int n : {1, 2048, 7, 128, 2047, 333, 2048, 1})
            for (int r = 0; r < 3; ++r, at = (at + static_cast<size_t>(n)) % (signal.size() - 2048))
                fr->analyze(signal.data() + at, n);
        EXPECT_EQ(scope.count(), 0u) << rate;
    }
}

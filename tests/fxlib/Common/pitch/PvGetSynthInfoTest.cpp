/*
 * Feeds tones, silence and plucked-string material to a spectral analyser and reads back a
 * frequency and a smoothed magnitude for each bin. Samples collect in a ring, and the results
 * change only when a hop of 64 is complete, so how the input is cut into blocks must not show.
 * Other cases cover the conversion to the core rate, what a reset clears, and the return to finite
 * envelopes after an overflow.
 */
#include "Common/pitch/PvGetSynthInfo.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Bins = std::array<float, PvGetSynthInfo::kAnalysedBins>;

Bins trueFreqs(const PvGetSynthInfo& a)
{
    Bins b{};
    a.getBinTrueFreq(b.data(), static_cast<int>(b.size()));
    return b;
}

Bins envelope(const PvGetSynthInfo& a)
{
    Bins b{};
    a.getBinMagnitude(b.data(), static_cast<int>(b.size()));
    return b;
}

// The last block is shortened to what is left, so x need not be a multiple of block. The analyser
// is not reset, and successive calls continue one signal.
void feed(PvGetSynthInfo& a, const std::vector<float>& x, int block)
{
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block)));
        a.process(x.data() + at, nullptr, n);
    }
}

TEST(PvGetSynthInfo, ATonePlacedOnABinReadsThatBinsFrequency)
{
    platform::ScopedFlushToZero ftz;
    for (int k : {3, 10, 23, 40, 63}) {
        SCOPED_TRACE(k);
        PvGetSynthInfo a;
        // Bins are 44100 / 1024 = 43.066 Hz apart, so bin 23 is centred on about 990.5 Hz. The 40
        // hops fed below make 2560 samples, more than two frames of 1024.
        const float hz = static_cast<float>(k) * 44100.0f / 1024.0f;
        feed(a, testsig::sine(hz, 0.5f, 64 * 40, 44100.0f), 64);
        EXPECT_NEAR(trueFreqs(a)[static_cast<size_t>(k)], static_cast<float>(k) * 43.06641f, 0.05f);
    }
}

TEST(PvGetSynthInfo, AToneBetweenBinsReadsItsOwnFrequencyAcrossItsMainLobe)
{
    platform::ScopedFlushToZero ftz;
    PvGetSynthInfo a;
    feed(a, testsig::sine(1000.0f, 0.5f, 64 * 40, 44100.0f), 64);
    const Bins f = trueFreqs(a);
    // 1000 Hz lies at bin 23.22, so these four bins are all less than two bins from the tone and
    // must report it instead of their own centres. Bin 5, at about 215 Hz, must not.
    for (size_t k : {22u, 23u, 24u, 25u})
        EXPECT_NEAR(f[k], 1000.0f, 0.5f) << k;
    // Bins far from the tone read something else.
    EXPECT_GT(std::fabs(f[5] - 1000.0f), 100.0f);
}

TEST(PvGetSynthInfo, ReturnsTheCountOfSamplesAnalysedAtTheCoreRate)
{
    PvGetSynthInfo a;
    const auto x = testsig::guitar(48000, 48000.0f);
    EXPECT_EQ(a.process(x.data(), nullptr, 256), 256);
    a.setSampleRate(48000.0f);
    a.reset();
    long analysed = 0;
    for (int at = 0; at + 256 <= 48000; at += 256)
        analysed += a.process(x.data() + at, nullptr, 256);
    // Only 187 whole blocks of 256 fit into 48000 samples. At 48 kHz the analyser works on 44100 /
    // 48000 = 0.91875 of the samples it is given, while at its default rate the count equals the
    // input.
    EXPECT_NEAR(static_cast<double>(analysed) / (187.0 * 256.0), 0.919, 0.001);
}

TEST(PvGetSynthInfo, SilenceLetsEachEnvelopeFallTenPercentOfItsWayPerHop)
{
    platform::ScopedFlushToZero ftz;
    PvGetSynthInfo a;
    auto x = testsig::sine(1000.0f, 0.5f, 64 * 60, 44100.0f);
    std::fill(x.begin() + 64 * 30, x.end(), 0.0f);
    // The tone, then sixteen silent hops to clear the frame.
    feed(a, std::vector<float>(x.begin(), x.begin() + 64 * 46), 64);
    float before = envelope(a)[23];
    ASSERT_GT(before, 10.0f);
    for (int h = 0; h < 10; ++h) {
        a.process(x.data() + 64 * (46 + h), nullptr, 64);
        const float now = envelope(a)[23];
        // The envelope falls towards a floor of 1e-6 and not towards zero, so the floor is taken
        // off both values before the factor of 0.9 is checked.
        EXPECT_NEAR(now - 1e-6f, 0.9f * (before - 1e-6f), 1e-5f * before);
        before = now;
    }
}

TEST(PvGetSynthInfo, ShortBlocksWaitForAWholeHop)
{
    platform::ScopedFlushToZero ftz;
    PvGetSynthInfo a;
    const auto x = testsig::sine(700.0f, 0.5f, 64 * 20 + 64, 44100.0f);
    feed(a, std::vector<float>(x.begin(), x.begin() + 64 * 20), 64);
    const Bins env = envelope(a), freq = trueFreqs(a);
    // One sample short of a hop, so nothing may change yet. The single sample that follows
    // completes it and triggers the analysis.
    a.process(x.data() + 64 * 20, nullptr, 63);
    EXPECT_EQ(envelope(a), env);
    EXPECT_EQ(trueFreqs(a), freq);
    a.process(x.data() + 64 * 20 + 63, nullptr, 1);
    EXPECT_NE(trueFreqs(a), freq);
}

// The ring is sized from the prepared maximum, not from the last block: a
// long block right after a reset analyses every sample, as short blocks do.
TEST(PvGetSynthInfo, LongBlocksAfterAResetLoseNoSamples)
{
    platform::ScopedFlushToZero ftz;
    const auto x = testsig::guitar(4096 * 3, 44100.0f);
    PvGetSynthInfo whole, pieces;
    whole.setMaxBlockSize(4096);
    whole.reset();
    pieces.reset();
    feed(whole, x, 4096);
    feed(pieces, x, 64);
    EXPECT_EQ(trueFreqs(whole), trueFreqs(pieces));
    EXPECT_EQ(envelope(whole), envelope(pieces));
    // Up to 63 samples can be waiting for their hop when a block of the maximum size arrives, and
    // the ring must hold both.
    EXPECT_GE(whole.ringSize(), 4096 + 63);

    // Past the prepared maximum a block runs in pieces.
    PvGetSynthInfo small;
    small.setMaxBlockSize(100);
    feed(small, x, 4096);
    EXPECT_EQ(trueFreqs(small), trueFreqs(pieces));
}

TEST(PvGetSynthInfo, ResetClearsTheEnvelopeAndKeepsTheFrequencies)
{
    platform::ScopedFlushToZero ftz;
    PvGetSynthInfo a;
    feed(a, testsig::sine(1000.0f, 0.5f, 64 * 30, 44100.0f), 64);
    const Bins freq = trueFreqs(a);
    a.reset();
    EXPECT_EQ(envelope(a), Bins{});
    EXPECT_EQ(trueFreqs(a), freq);
    float none[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    // A count of zero or below writes nothing, so the first element keeps its 7.
    a.getBinTrueFreq(none, 0);
    a.getBinMagnitude(none, -3);
    EXPECT_EQ(none[0], 7.0f);
}

} // namespace

namespace {

// Input beyond the float range would leave an envelope without a number for
// good; such a bin starts again from silence.
TEST(PvGetSynthInfo, AnEnvelopeDrivenBeyondTheFloatRangeRecovers)
{
    platform::ScopedFlushToZero ftz;
    PvGetSynthInfo a;
    // 1e30 is still a finite float, but its square is far above the largest one, about 3.4e38.
    std::vector<float> huge(64 * 4, 1.0e30f);
    feed(a, huge, 64);
    // Forty silent hops are more than the sixteen that fill a frame, so no huge sample is left
    // when the tone begins.
    feed(a, std::vector<float>(64 * 40, 0.0f), 64);
    feed(a, testsig::sine(1000.0f, 0.5f, 64 * 40, 44100.0f), 64);
    const Bins env = envelope(a);
    for (float e : env)
        ASSERT_TRUE(std::isfinite(e));
    // Finite values alone could be a bin stuck at silence. Passing the same threshold as an
    // undisturbed tone shows that the bin follows its input again.
    EXPECT_GT(env[23], 10.0f);
}

} // namespace

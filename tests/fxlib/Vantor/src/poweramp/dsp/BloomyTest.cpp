/*
 * Tests the bloom stage in its two modes, mostly by rebuilding the expected output from plain
 * biquads and envelope followers. In the single-band mode the input runs through three filters in
 * a row, and the side signal sets how much of their differences is added back. In the split mode
 * the signal is divided at 320 Hz, the low band goes through a kernel and the high band is
 * delayed. A kernel can load only once a rate is known, so the rate comes first.
 */
#include "Vantor/src/poweramp/dsp/Bloomy.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qv::vantor::dsp::Bloomy;
using qv::vantor::dsp::DynamicParams;
using Vantor::Common::DSP::BiquadFilter;
using Vantor::Common::DSP::EnvelopeDetector;

std::vector<float> guitar(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(48000.0f).fill(v.data(), n);
    return v;
}

TEST(VantorBloomy, SingleBandWithoutWetOrGainsPassesTheSignal)
{
    const auto in = guitar(512);
    // The first set has gains but a wet amount of 0; the second is wet but has gains of 0 dB,
    // which become amounts of 10^0 - 1 = 0. Either way the added part vanishes and the input comes
    // out exactly. No mode is set, so a new object starts in the single-band mode.
    for (const DynamicParams& params : {DynamicParams{0.0f, 8.0f, 14.0f, -4.0f, 600.0f, 0},
                                        DynamicParams{0.9f, 0.0f, 0.0f, 0.0f, 600.0f, -3}}) {
        Bloomy bloom(512);
        bloom.setSampleRate(48000.0f);
        bloom.setDynamicParams(params);
        std::vector<float> out(in.size());
        bloom.processBlock(in.data(), out.data(), in.data(), 512);
        EXPECT_EQ(out, in);
    }
}

// The documented mix, rebuilt here from the toolkit's filters and followers.
TEST(VantorBloomy, SingleBandMixesTheThreePathsByTheirEnvelopes)
{
    const DynamicParams params{0.65f, 8.0f, 14.0f, -4.0f, 600.0f, -2};
    Bloomy bloom(256);
    bloom.setSampleRate(48000.0f);
    bloom.setDynamicParams(params);
    const auto in = guitar(256);
    std::vector<float> side(256), out(256);
    // Twice the input, so that followers fed from the input instead of the side signal would give
    // different envelopes and fail.
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = 2.0f * in[i];
    bloom.processBlock(in.data(), out.data(), side.data(), 256);

    BiquadFilter thump, shelf, dip;
    // The filter gains of 6, 4 and -3 dB are fixed; the dB values in the parameters scale the
    // paths instead. Two semitones down move the 62 Hz peak to about 55.2 Hz.
    thump.configure(BiquadFilter::Peaking, 62.0f * std::pow(2.0f, -2.0f / 12.0f), 0.8f, 6.0f, 48000.0f);
    shelf.configure(BiquadFilter::LowShelf, 80.0f, 1.5f, 4.0f, 48000.0f);
    dip.configure(BiquadFilter::Peaking, 200.0f, 1.2f, -3.0f, 48000.0f);
    EnvelopeDetector fast(4.0f, 60.0f, 48000.0f), slow(50.0f, 600.0f, 48000.0f);
    // 8, 14 and -4 dB become about 1.51, 4.01 and -0.37, so a negative gain takes its path away
    // from the sum.
    const float thumpAmount = std::pow(10.0f, 8.0f / 20.0f) - 1.0f;
    const float shelfAmount = std::pow(10.0f, 14.0f / 20.0f) - 1.0f;
    const float dipAmount = std::pow(10.0f, -4.0f / 20.0f) - 1.0f;
    double difference = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        const float x = in[i];
        const float f = fast.process(side[i]), s = slow.process(side[i]);
        // The filters run in series, so the shelf path (sh - x) contains the thump as well. The
        // fast follower drives the thump, the slow one the shelf and the dip.
        const float t = thump.process(x), sh = shelf.process(t), d = dip.process(sh);
        const float w = (t - x) * thumpAmount * f + (sh - x) * shelfAmount * s + (sh - d) * dipAmount * s;
        const float expected = x + 0.65f * w;
        ASSERT_NEAR(out[i], expected, 1e-5f) << i;
        // Without this sum, a signal too quiet to open the envelopes would pass the comparison
        // with no bloom at all.
        difference += std::fabs(out[i] - x);
    }
    EXPECT_GT(difference, 1e-3) << "the bloom is audible";
}

TEST(VantorBloomy, BlocksStopAtTheMaximumSize)
{
    Bloomy bloom(64);
    bloom.setDynamicParams({0.7f, 8.0f, 10.0f, -4.0f, 500.0f, 0});
    auto io = guitar(100);
    const auto original = io;
    // Unlike the amp, which cuts long blocks into pieces, the bloom handles the first 64 samples
    // and leaves the other 36 as they were. Callers have to split longer blocks themselves.
    bloom.processBlock(io.data(), io.data(), original.data(), 100);
    for (size_t i = 64; i < io.size(); ++i)
        ASSERT_EQ(io[i], original[i]) << i;
    bool changed = false;
    for (size_t i = 0; i < 64; ++i)
        changed = changed || io[i] != original[i];
    EXPECT_TRUE(changed);
}

TEST(VantorBloomy, SplitBandBelowMinusFiftyDecibelsIsACopy)
{
    Bloomy bloom(256);
    bloom.setSampleRate(48000.0f);
    bloom.setBloomMode(0);
    bloom.setWetGainDB(-60.0f);
    const auto in = guitar(256);
    std::vector<float> out(256);
    // The split mode accepts a null side signal. The exact match also shows that the high band is
    // not delayed on this path.
    bloom.processBlock(in.data(), out.data(), nullptr, 256);
    EXPECT_EQ(out, in);
}

// With a unit impulse the kernel gives the low band back, so the output is
// the low band plus the high band 64 samples late, whatever the wet gain.
TEST(VantorBloomy, SplitBandWithAUnitImpulseIsLowPlusDelayedHigh)
{
    for (float wetDb : {-20.0f, 0.0f, 6.0f}) {
        Bloomy bloom(512);
        bloom.setSampleRate(48000.0f);
        bloom.setBloomMode(0);
        bloom.setWetGainDB(wetDb);
        const std::vector<float> short255(255, 0.1f);
        EXPECT_TRUE(bloom.loadIR(short255.data(), 255)); // not 256 taps: the unit impulse
        const auto in = guitar(512);
        std::vector<float> out(512);
        bloom.processBlock(in.data(), out.data(), nullptr, 512);

        // Two equal second-order sections in a row for each band form a fourth-order crossover.
        BiquadFilter lp[2], hp[2];
        for (auto& f : lp)
            f.configure(BiquadFilter::LowPass, 320.0f, 0.707f, 0.0f, 48000.0f);
        for (auto& f : hp)
            f.configure(BiquadFilter::HighPass, 320.0f, 0.707f, 0.0f, 48000.0f);
        std::vector<float> high(512);
        for (size_t i = 0; i < in.size(); ++i) {
            const float low = lp[1].process(lp[0].process(in[i]));
            high[i] = hp[1].process(hp[0].process(in[i]));
            // The first 64 outputs hold the low band alone; output 64 is the first to contain
            // high[0].
            const float delayed = i >= 64 ? high[i - 64] : 0.0f;
            ASSERT_NEAR(out[i], low + delayed, 1e-6f) << "wet " << wetDb << " sample " << i;
        }
    }
}

TEST(VantorBloomy, ModeAndFirstUse)
{
    Bloomy bloom(32);
    bloom.setBloomMode(7);
    EXPECT_EQ(bloom.mode(), 1);
    bloom.setBloomMode(0);
    EXPECT_EQ(bloom.mode(), 0);
    // Before any rate the kernel cannot load; the first block sets 44.1 kHz.
    const std::vector<float> taps(256, 1.0f / 256.0f);
    EXPECT_FALSE(bloom.loadIR(taps.data(), 256));
    std::vector<float> io(32, 0.5f);
    bloom.processBlock(io.data(), io.data(), io.data(), 32);
    EXPECT_TRUE(bloom.loadIR(taps.data(), 256));
}

} // namespace

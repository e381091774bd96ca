/*
 * Checks the two-sided chorus engine without an effect around it: its setters, oscillator shapes
 * and counter, voice delays, width and pan mixing, reset and block handling. Most audio tests set
 * the mix to 1, so that only delayed signal comes out, and send a whole signal through one
 * block-cutting helper. Impulses show where each voice taps the delay line, while zero or mirrored
 * channels show how the sides are mixed. State such as the oscillator counter and the gliding rate
 * carries over from one call to the next, so the order of calls within a test matters.
 */
#include "Modulation/stereoChorusCore.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using chorustest::impulse;
using chorustest::peakIndex;

// Runs a core over whole signals in blocks; the right input may be empty
// (one channel).
std::vector<float> runCore(stereoChorusCore& core, std::vector<float> left, std::vector<float> right,
                           std::vector<float>* rightOut = nullptr, int block = 100)
{
    // An empty right signal selects one channel; the right output buffer is still handed over, and
    // holds zeros wherever the core doesn't write to it.
    const int channels = right.empty() ? 1 : 2;
    std::vector<float> outL(left.size()), outR(left.size());
    for (size_t start = 0; start < left.size(); start += static_cast<size_t>(block)) {
        // The last block may be short: 4096 samples in blocks of 100 end with one of 96.
        const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(block)));
        float* ins[2] = {left.data() + start, channels == 2 ? right.data() + start : nullptr};
        float* outs[2] = {outL.data() + start, outR.data() + start};
        core.process(ins, outs, n, channels);
    }
    if (rightOut != nullptr)
        *rightOut = outR;
    return outL;
}

TEST(StereoChorusCore, SettersIgnoreValuesOutsideTheirRanges)
{
    stereoChorusCore core;
    core.setDepth(0, 0.3f);
    core.setDelay(1, 0.4f);
    core.setPan(0, 0.2f);
    core.setWidth(0.6f);
    core.setMix(0.7f);
    core.setNoVoice(0, 3);
    const struct {
        const char* name;
        std::function<void(float)> set;
        std::function<float()> get;
        float kept;
    } rows[] = {
        {"depth", [&](float v) { core.setDepth(0, v); }, [&] { return core.depth(0); }, 0.3f},
        {"delay", [&](float v) { core.setDelay(1, v); }, [&] { return core.delay(1); }, 0.4f},
        {"pan", [&](float v) { core.setPan(0, v); }, [&] { return core.pan(0); }, 0.2f},
        {"width", [&](float v) { core.setWidth(v); }, [&] { return core.width(); }, 0.6f},
        {"mix", [&](float v) { core.setMix(v); }, [&] { return core.mix(); }, 0.7f},
    };
    for (const auto& row : rows)
        for (float v : {-0.1f, 1.1f, NAN}) {
            row.set(v);
            EXPECT_EQ(row.get(), row.kept) << row.name << " " << v;
        }
    // A side has 1 to 4 voices; any other count leaves the earlier 3 in place.
    for (int voices : {0, 5, -1}) {
        core.setNoVoice(0, voices);
        EXPECT_EQ(core.engine(0).voices(), 3) << voices;
    }
    // Any side other than 0 is the right side.
    core.setNoVoice(7, 4);
    EXPECT_EQ(core.engine(1).voices(), 4);
}

TEST(StereoChorusCore, ConstructionDefaults)
{
    stereoChorusCore core;
    // The gains are +6 dB for the side and -6 dB for the mid signal, half in decibels of what full
    // width gives in the width test below.
    EXPECT_FLOAT_EQ(core.sideGain(), 1.995262f);
    EXPECT_FLOAT_EQ(core.midGain(), 0.5011872f);
    // In milliseconds at 44100 Hz these are 12.5, 14.5, 19.5 and 29.5: a base of 10.5 plus the
    // fixed voice offsets 2, 4, 9 and 19.
    const float voiceDelays[] = {551.25f, 639.45f, 859.95f, 1300.95f};
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(core.engine(side).voices(), 2);
        // Targets and current values differ on a new core: the rate glides up from 0.08 Hz and the
        // depth from 0, towards 1 ms.
        EXPECT_FLOAT_EQ(core.engine(side).rateTarget(), 4.0f);
        EXPECT_FLOAT_EQ(core.engine(side).rate(), 0.08f);
        EXPECT_FLOAT_EQ(core.engine(side).depthTarget(), 44.1f);
        EXPECT_EQ(core.engine(side).depth(), 0.0f);
        for (int v = 0; v < 4; ++v)
            EXPECT_FLOAT_EQ(core.engine(side).voiceDelay(v), voiceDelays[v]);
    }
    EXPECT_EQ(core.pan(0), 0.0f);
    EXPECT_EQ(core.pan(1), 1.0f);
}

TEST(StereoChorusCore, WaveShapes)
{
    using W = ChorusSide::Wave;
    // 1000 Hz rate and 10 Hz: a period of 100 samples.
    const float fs = 1000.0f, hz = 10.0f;
    // The third argument is the sample count within the period, so Tri is at its top at 0, crosses
    // zero at 25 and reaches its bottom at 50.
    EXPECT_EQ(ChorusSide::waveValue(W::Sin, hz, 0, fs), 1.0f);
    EXPECT_EQ(ChorusSide::waveValue(W::Tri, hz, 0, fs), 1.0f);
    EXPECT_EQ(ChorusSide::waveValue(W::Tri, hz, 50, fs), -1.0f);
    EXPECT_EQ(ChorusSide::waveValue(W::Tri, hz, 100, fs), 1.0f);
    EXPECT_FLOAT_EQ(ChorusSide::waveValue(W::Tri, hz, 25, fs), 0.0f);
    // SawUp rises for 90 samples from -1 to +1, then falls back in 10.
    EXPECT_EQ(ChorusSide::waveValue(W::SawUp, hz, 0, fs), -1.0f);
    for (int c = 1; c < 90; ++c)
        EXPECT_GT(ChorusSide::waveValue(W::SawUp, hz, c, fs), ChorusSide::waveValue(W::SawUp, hz, c - 1, fs)) << c;
    EXPECT_EQ(ChorusSide::waveValue(W::SawUp, hz, 90, fs), 1.0f);
    for (int c = 91; c < 100; ++c)
        EXPECT_LT(ChorusSide::waveValue(W::SawUp, hz, c, fs), ChorusSide::waveValue(W::SawUp, hz, c - 1, fs)) << c;
    // SawDown mirrors the split: it peaks after the first 10 samples and falls over the other 90.
    EXPECT_EQ(ChorusSide::waveValue(W::SawDown, hz, 10, fs), 1.0f);
    EXPECT_LT(ChorusSide::waveValue(W::SawDown, hz, 11, fs), 1.0f);
}

TEST(StereoChorusCore, RatesAreHeldWhereEveryPeriodHasTwoSamples)
{
    stereoChorusCore core;
    core.setSampleRate(48000.0f);
    const struct {
        // The upper limit is half the sample rate, which leaves two samples per period; NaN ends
        // at the lower limit like zero and negative rates.
        float set, held;
    } rows[] = {{96000.0f, 24000.0f}, {0.0f, 0.01f}, {-3.0f, 0.01f}, {NAN, 0.01f}, {INFINITY, 24000.0f}, {2.5f, 2.5f}};
    for (const auto& row : rows) {
        core.setRate(0, row.set);
        EXPECT_EQ(core.engine(0).rateTarget(), row.held) << row.set;
    }
    // The fastest rate still runs every wave without a zero period.
    for (auto type : {stereoChorusCore::Tri, stereoChorusCore::SawUp, stereoChorusCore::SawDown}) {
        core.setLFOType(0, type);
        // The request is held at 24000 Hz, where a tenth of the two-sample period is only 0.2 of a
        // sample; the short flank of a saw must still give finite values.
        core.setRate(0, 1.0e9f);
        for (float v : runCore(core, testsig::guitar(4096, 48000.0f), {}))
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(StereoChorusCore, CounterStartsOverWhereTheRateTimesTheNextCountReachesTheSampleRate)
{
    // Rates whose wraps fall on a sample (8 Hz) and between samples, the
    // fastest, and one gliding past a rate change.
    for (float hz : {8.0f, 7.7f, 24000.0f, 0.37f}) {
        ChorusSide side;
        side.prepare(48000.0f, 0.041f);
        side.setRateTarget(hz);
        std::vector<float> block(37, 0.0f), wet(37);
        // 14800 samples let the rate glide towards its target before the counter is checked.
        for (int i = 0; i < 400; ++i)
            side.run(block.data(), wet.data(), 37);
        // At 0.37 Hz the count is far from wrapping, but the rate then climbs: near a count of
        // 14800 the wrap comes once it reaches about 3.24 Hz, not at a fixed period length.
        if (hz == 0.37f)
            side.setRateTarget(5.0f);
        for (int i = 0; i < 4000; ++i) {
            const int c = side.counter();
            // One sample at a time, so that the count before, the count after and the rate used
            // between them can all be read. At 8 Hz the count 5999 goes to 0, since 6000 * 8 =
            // 48000; at 7.7 Hz it is 6233 that does.
            side.run(block.data(), wet.data(), 1);
            const float r = side.rate();
            ASSERT_EQ(side.counter(), static_cast<float>(c + 1) * r >= 48000.0f ? 0 : c + 1) << hz << " " << c;
        }
    }
}

TEST(StereoChorusCore, VoicesSitAtTheBaseDelayPlusTheirOffsets)
{
    const float fs = 48000.0f;
    for (int voices : {1, 4}) {
        stereoChorusCore core;
        core.setSampleRate(fs);
        core.setDepth(0, 0.0f); // the excursion glides from 0 to 0: fixed taps
        core.setDelay(0, 0.0f); // base 1 ms
        core.setNoVoice(0, voices);
        core.setMix(1.0f);
        const auto wet = runCore(core, impulse(4096, 10), {});
        // With the 1 ms base the voices sit at 3, 5, 10 and 20 ms, so an impulse at sample 10
        // comes back at 154, 250, 490 and 970.
        const float offsetsMs[] = {2.0f, 4.0f, 9.0f, 19.0f};
        double total = 0.0;
        for (float v : wet)
            total += v;
        // Each voice returns the impulse with a total weight of 1, so the sum of the output counts
        // the voices even where a tap spreads it over neighbouring samples.
        EXPECT_NEAR(total, voices, 1e-4) << voices;
        for (int v = 0; v < voices; ++v) {
            const int expected = 10 + static_cast<int>(std::lround(fs * (1.0f + offsetsMs[v]) / 1000.0f));
            EXPECT_EQ(peakIndex(wet, expected - 20, expected + 20), expected) << voices << " voice " << v;
        }
    }
}

TEST(StereoChorusCore, WidthScalesSideAndMid)
{
    const float fs = 44100.0f;
    const auto x = testsig::guitar(8192, fs);
    std::vector<float> minusX(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        minusX[i] = -x[i];
    auto make = [&] {
        auto core = std::make_unique<stereoChorusCore>();
        core->setSampleRate(fs);
        core->setMix(1.0f);
        return core;
    };
    // The left side's wet signal alone: one channel at full mix.
    const auto wetLeft = runCore(*make(), x, {});

    // Opposite channels cancel in the mid signal and equal ones in the side signal, so each row
    // tests one gain alone. This relies on both sides having the same default settings and
    // therefore the same wet signal.
    const struct {
        float width;
        const std::vector<float>& right;
        float gain; // of the left wet signal at the first output
    } rows[] = {
        {0.0f, minusX, 1.0f}, // side and mid pass unchanged
        {0.0f, x, 1.0f},
        {1.0f, minusX, 3.981f}, // a pure side signal: +12 dB
        {1.0f, x, 0.251f},      // a pure mid signal: -12 dB
    };
    for (const auto& row : rows) {
        auto core = make();
        core->setWidth(row.width);
        const auto out = runCore(*core, x, row.right);
        for (size_t i = 0; i < x.size(); i += 7)
            ASSERT_NEAR(out[i], row.gain * wetLeft[i], 2e-3 * std::fabs(wetLeft[i]) + 1e-6)
                << "width " << row.width << " sample " << i;
    }
}

TEST(StereoChorusCore, DefaultPansKeepEachSideOnItsOwnOutput)
{
    stereoChorusCore core;
    core.setSampleRate(48000.0f);
    core.setMix(1.0f);
    // Width 0 matters here: with unequal mid and side gains, part of the left signal would appear
    // on the silent right output.
    core.setWidth(0.0f);
    std::vector<float> outRight;
    const auto outLeft = runCore(core, testsig::guitar(4096, 48000.0f), std::vector<float>(4096, 0.0f), &outRight);
    EXPECT_GT(testsig::rms(outLeft), 0.01);
    EXPECT_EQ(testsig::rms(outRight), 0.0);
}

TEST(StereoChorusCore, ResetSilencesTheLinesButTheOscillatorsRunOn)
{
    stereoChorusCore core;
    core.setSampleRate(48000.0f);
    core.setMix(1.0f);
    runCore(core, testsig::guitar(3000, 48000.0f), testsig::guitar(3000, 48000.0f, 7));
    const int counter = core.engine(0).counter();
    EXPECT_GT(counter, 0);
    core.reset();
    std::vector<float> right;
    const auto left = runCore(core, std::vector<float>(500, 0.0f), std::vector<float>(500, 0.0f), &right);
    EXPECT_EQ(testsig::rms(left), 0.0);
    EXPECT_EQ(testsig::rms(right), 0.0);
    // The plain sum holds because the count can't wrap this early: at the 4 Hz target a period is
    // 12000 samples, and only 3500 have run.
    EXPECT_EQ(core.engine(0).counter(), counter + 500);
    core.setSampleRate(44100.0f);
    EXPECT_EQ(core.engine(0).counter(), counter + 500);
}

TEST(StereoChorusCore, LongestDelayStaysRightAtTheHighestRates)
{
    // 41 ms no longer fits 10000 samples above about 243 kHz; the line grows
    // with the rate, so the tap still sits at 41 ms.
    for (float fs : {48000.0f, 384000.0f, 768000.0f}) {
        stereoChorusCore core;
        core.setSampleRate(fs);
        core.setDelay(0, 1.0f);
        core.setNoVoice(0, 4);
        core.setDepth(0, 0.0f);
        core.setMix(1.0f);
        const int n = static_cast<int>(fs * 0.05f);
        const auto wet = runCore(core, impulse(n), {}, nullptr, 4096);
        // The last voice sits at a 20 ms base plus its 19 ms offset, 39 ms in all: sample 1872 at
        // 48000 Hz and 29952 at 768000 Hz.
        const int expected = static_cast<int>(std::lround(fs * 0.039f));
        // The search starts 5 ms earlier, at 34 ms, which leaves out the third voice at 29 ms.
        EXPECT_NEAR(peakIndex(wet, expected - static_cast<int>(fs * 0.005f), n), expected, 1) << fs;
    }
}

TEST(StereoChorusCore, LongBlocksRunInPiecesOfThePreparedMaximum)
{
    const auto x = testsig::guitar(5000, 48000.0f);
    auto make = [] {
        auto core = std::make_unique<stereoChorusCore>();
        core->setSampleRate(48000.0f);
        return core;
    };
    auto whole = make();
    whole->setMaxBlockSize(256);
    auto pieces = make();
    // Exact equality means that block borders leave no trace: one call with 5000 samples, far
    // above the 256 prepared, must match fifty calls with 100.
    EXPECT_EQ(runCore(*whole, x, x, nullptr, 5000), runCore(*pieces, x, x, nullptr, 100));
}

} // namespace

/*
 * Exercises a low-frequency oscillator whose waveform is computed from a sample counter and a rate
 * in Hz. Setters give targets for rate, depth, phase and shift, while the current values move
 * towards them as samples are produced, so many tests write the current values directly to start
 * at rest. Output is taken one value at a time, in blocks, as a pair with a shifted second output,
 * or in a rotary mode with its own time constant. At 48 kHz and 1 Hz a period is 48000 samples,
 * which is where the expected indices come from.
 */
#include "Common/oscillators/LFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// An LFO already at its rate and depth (no glide left).
LFO running(int type, float rateHz, float fs = 48000.0f)
{
    LFO lfo;
    lfo.setSampleRate(fs);
    lfo.setType(type);
    lfo.setRate(rateHz);
    lfo.setDepth(1.0f);
    // The setters above only move the targets. Without these two writes the first few hundred
    // values would still be gliding up from zero.
    lfo.currentRate = rateHz;
    lfo.currentDepth = 1.0f;
    return lfo;
}

std::vector<float> values(LFO& lfo, int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    // The oscillator is taken by reference, so its counter moves on and repeated calls continue
    // the waveform.
    lfo.getVector(v.data(), n);
    return v;
}

TEST(LFO, RateAndDepthGlideOnePercentPerValue)
{
    LFO lfo;
    lfo.setSampleRate(48000.0f);
    lfo.setRate(2.0f);
    lfo.setDepth(1.0f);
    for (int i = 0; i < 100; ++i) {
        // A single step takes both calls: getValue leaves the counter where it is, and updateCnt
        // advances it.
        lfo.getValue();
        lfo.updateCnt();
    }
    // Each step leaves 99 % of the remaining distance, so after 100 steps the rate is about 2 *
    // 0.634 = 1.27 while getRate still reports the target 2.
    const double reached = 1.0 - std::pow(0.99, 100); // 63 %
    EXPECT_NEAR(lfo.currentRate, 2.0 * reached, 1e-4);
    EXPECT_NEAR(lfo.currentDepth, reached, 1e-4);
    EXPECT_EQ(lfo.getRate(), 2.0f);
    EXPECT_EQ(lfo.counter, 100);
}

TEST(LFO, SawUpRisesNinetyPercentOfThePeriod)
{
    LFO lfo = running(LFO::sawUp, 1.0f);
    const auto v = values(lfo, 48001);
    EXPECT_EQ(v[0], -1.0f);
    for (int i = 1; i < 43200; ++i)
        ASSERT_GT(v[i], v[i - 1]) << i;
    // The peak is at 0.9 * 48000 = 43200, and the last tenth of the period falls back to -1. The
    // downward saw swaps the two parts and peaks at 4800.
    EXPECT_EQ(v[43200], 1.0f);
    for (int i = 43201; i < 48000; ++i)
        ASSERT_LT(v[i], v[i - 1]) << i;
    EXPECT_EQ(v[48000], -1.0f) << "a new period";

    LFO down = running(LFO::sawDown, 1.0f);
    const auto w = values(down, 48000);
    EXPECT_EQ(w[4800], 1.0f);
    EXPECT_LT(w[4799], 1.0f);
}

TEST(LFO, TriangleFollowsTheDuty)
{
    LFO lfo = running(LFO::triangle, 1.0f);
    auto v = values(lfo, 48000);
    EXPECT_EQ(v[12000], 0.0f);
    EXPECT_EQ(v[24000], 1.0f);
    EXPECT_EQ(v[36000], 0.0f);

    LFO wide = running(LFO::triangle, 1.0f);
    wide.setDuty(1.0f);
    // A duty of 1 is limited to 0.8, which moves the peak from sample 24000 to 38400 and leaves a
    // falling part.
    EXPECT_EQ(wide.getDuty(), 0.8f);
    v = values(wide, 48000);
    EXPECT_EQ(v[static_cast<int>(48000.0f * 0.8f)], 1.0f);
}

TEST(LFO, BlocksAtRestGiveTheValuesOneAtATime)
{
    // Rates whose wraps fall on and between samples, a period of one sample,
    // and a counter left past the period by a faster rate; the sines also
    // with their rate still gliding (the depth at rest).
    for (int type : {LFO::triangle, LFO::sawUp, LFO::sawDown, LFO::sine, LFO::cosine}) {
        for (float rate : {0.3f, 7.7f, 1000.0f, 3000.0f, 48000.0f, -1.0f}) {
            // The negative entry is a marker and not a rate: it starts the pair at 2 Hz with a
            // target of 9 Hz, for the two sine types only.
            const bool gliding = rate < 0.0f;
            if (gliding && type != LFO::sine && type != LFO::cosine)
                continue;
            LFO single = running(type, gliding ? 2.0f : rate), block = running(type, gliding ? 2.0f : rate);
            if (gliding) {
                single.setRate(9.0f);
                block.setRate(9.0f);
            }
            // At 1000 Hz the period is 48 samples, so 7000 is far beyond it, while at 0.3 Hz the
            // period is 160000 samples and 7000 is still inside. Both oscillators must treat such
            // a start alike.
            single.counter = block.counter = 7000;
            for (int start = 0; start < 20000; start += 37) {
                const auto v = values(block, 37);
                for (int i = 0; i < 37; ++i) {
                    ASSERT_EQ(v[static_cast<size_t>(i)], single.getValue()) << type << " " << rate << " " << start + i;
                    single.updateCnt();
                }
                // Counters are compared after each block too, because a wrong wrap could otherwise
                // show only in a later block.
                ASSERT_EQ(block.counter, single.counter);
            }
        }
    }
}

TEST(LFO, PulseEdgesTakeOneOrSeventyMilliseconds)
{
    struct Row {
        int type;
        int edgeSamples; // a full -1 to +1 swing
    };
    for (const Row& r : {Row{LFO::pulse, 48}, Row{LFO::slowPulse, 3360}, Row{LFO::slowPulse2, 3360}}) {
        LFO lfo = running(r.type, 1.0f);
        const auto v = values(lfo, 48000);
        // Going from 0 to -1 is half a swing, hence half the edge: 24 samples for the 1 ms type
        // and 1680 for the 70 ms types. The later edge at sample 24000 covers the full swing. The
        // checks stand a sample or more off the exact ends to leave room for rounding.
        EXPECT_EQ(v[r.edgeSamples / 2], -1.0f) << r.type; // from the start level 0
        EXPECT_GT(v[r.edgeSamples / 2 - 2], -1.0f) << r.type;
        EXPECT_EQ(v[23999], -1.0f) << r.type;
        EXPECT_LT(v[24000 + r.edgeSamples - 3], 1.0f) << r.type;
        EXPECT_EQ(v[24000 + r.edgeSamples + 1], 1.0f) << r.type;
        EXPECT_EQ(v[47999], 1.0f) << r.type;
    }
}

TEST(LFO, RoundedPulseSlowsIntoTheRails)
{
    LFO lfo = running(LFO::roundedPulse, 1.0f);
    const auto v = values(lfo, 48000);
    // The full speed is a swing of 2 in 48 samples, about 0.0417 per sample. Leaving a rail starts
    // at 2 % of that, so the first value after the switch is about -0.99917.
    const float fast = 2.0f / 48.0f;
    EXPECT_FLOAT_EQ(v[0], -fast);            // fast through the middle
    EXPECT_EQ(v[23999], -1.0f);
    EXPECT_FLOAT_EQ(v[24000], -1.0f + 0.02f * fast); // slow off the rail
}

TEST(LFO, SineAndCosineAddTheCurrentPhase)
{
    LFO lfo = running(LFO::sine, 1000.0f);
    lfo.currentPhase = 0.5f;
    const auto v = values(lfo, 3);
    // The phase is added in radians: two samples at 1000 Hz make 0.2618, and with 0.5 the angle is
    // 0.7618.
    EXPECT_FLOAT_EQ(v[2], std::sin(2.0f * 1000.0f * 6.2831855f / 48000.0f + 0.5f));
    lfo.setPhase(1.0f);
    EXPECT_EQ(lfo.currentPhase, 0.5f) << "only the rotary mode follows setPhase";

    LFO c = running(LFO::cosine, 1000.0f);
    EXPECT_FLOAT_EQ(values(c, 1)[0], 1.0f);
}

TEST(LFO, RotaryModeFollowsRateAndPhaseWithItsTimeConstant)
{
    LFO lfo = running(LFO::sine, 1.0f);
    lfo.setRotaryAcceleration(22.0f);
    lfo.setRate(6.0f);
    lfo.setPhase(1.0f);
    // 1056 samples at 48 kHz last exactly one time constant, so rate and phase cover 1 - 1/e, or
    // 63.2 %, of their way: the rate reaches about 4.16 Hz and the phase 0.632.
    std::vector<float> v(1056); // 22 ms
    lfo.getVectorRotary(v.data(), 1056);
    EXPECT_NEAR(lfo.currentRate, 1.0f + 5.0f * (1.0f - std::exp(-1.0f)), 0.01f);
    EXPECT_NEAR(lfo.currentPhase, 1.0f - std::exp(-1.0f), 0.002f);
    EXPECT_EQ(lfo.currentDepth, 1.0f) << "no depth glide";
}

TEST(LFO, SecondOutputRunsTheShiftAhead)
{
    LFO lfo = running(LFO::sine, 1.0f);
    lfo.setPeriodShift(0.25f);
    // The shift is a fraction of the period, here 0.25 * 48000 = 12000 samples. Its current value
    // is set as well so that the second output starts at the full distance.
    lfo.currentShift = 0.25f;
    std::vector<float> a(100), b(100);
    lfo.getVectorsPeriodShift(a.data(), b.data(), 100);
    for (int i = 1; i < 100; ++i)
        EXPECT_NEAR(b[i], std::sin(2.0 * std::numbers::pi * (i + 12000) / 48000.0), 1e-5) << i;
    EXPECT_EQ(lfo.secondCounter, 100 + 12000);
}

TEST(LFO, ZeroAndExcessiveRatesStayFinite)
{
    for (int type = 0; type <= 8; ++type) {
        for (float rate : {0.0f, -3.0f, 1.0e6f}) {
            LFO lfo;
            lfo.setSampleRate(48000.0f);
            lfo.setType(type);
            lfo.setDepth(1.0f);
            lfo.setRate(rate);
            // Written directly so that the extreme rate applies from the first sample. At 1e6 Hz a
            // period is shorter than one sample, and at 0 it has no finite length.
            lfo.currentRate = rate;
            std::vector<float> a(256), b(256);
            lfo.getVector(a.data(), 256);
            lfo.getVectorsPeriodShift(a.data(), b.data(), 256);
            lfo.getVectorRotary(b.data(), 256);
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_TRUE(std::isfinite(a[i]) && std::isfinite(b[i])) << type << " " << rate;
            }
        }
    }
    // Before any rate is set the counter simply runs.
    LFO fresh;
    values(fresh, 10);
    EXPECT_EQ(fresh.counter, 10);
}

TEST(LFO, TypesNamesAndReset)
{
    LFO lfo;
    EXPECT_EQ(lfo.getType(), LFO::sine);
    const wchar_t* names[] = {L"Triangle", L"Sine",    L"Pulse", L"Rounded Pulse", L"SawUp",
                              L"SawDown",  L"Cosine", L"Pulse", L"Rounded Pulse"};
    for (int t = 0; t <= 8; ++t) {
        lfo.setType(t);
        EXPECT_EQ(lfo.getTypeName(), names[t]);
    }
    lfo.setType(12);
    EXPECT_EQ(lfo.getType(), LFO::triangle);
    EXPECT_EQ(lfo.getTypeName(), L"Triangle");
    // setType turns 12 into the triangle, so the fallback name can be reached only by writing the
    // field itself.
    lfo.type = 9;
    EXPECT_EQ(lfo.getTypeName(), L"??");

    LFO r = running(LFO::pulse, 5.0f);
    values(r, 100);
    const float edge = r.edges[0];
    r.reset();
    EXPECT_EQ(r.counter, 0);
    EXPECT_EQ(r.currentRate, 0.0f);
    EXPECT_EQ(r.currentDepth, 0.0f);
    // reset clears the counter, rate and depth but keeps the pulse level reached so far.
    EXPECT_EQ(r.edges[0], edge);
    r.setFlutter(2, 0.5f, 0.25f);
    EXPECT_EQ(r.flutterMode, 2);
    EXPECT_EQ(r.flutterAmounts[1], 0.25f);
}

} // namespace

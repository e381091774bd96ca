/*
 * Checks a low-frequency and audio-rate wave generator by its output and by the internal state it
 * exposes. Rate, depth and duty glide from their current values to their targets while samples are
 * made, so tests of a steady waveform first run the generator until the glides have settled.
 * Single steps are taken as getValue followed by updateCnt, while getVector makes a whole block.
 * The counter, measured in samples, gives the place in the period, which is the sample rate
 * divided by the current rate.
 */
#include "Synth/WaveGenerator.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A generator at 44.1 kHz whose rate, depth and duty have glided to their
// targets (the rate's glide takes some 2000 samples per e-fold).
WaveGenerator settled(int type, float hz, float dutyKnob = 0.5f)
{
    WaveGenerator g;
    g.setSampleRate(44100.0f);
    g.setType(type);
    g.setRate(hz);
    g.setDepth(1.0f);
    g.setDuty(dutyKnob);
    // 60000 samples are about 30 e-folds of the rate's glide, which leaves nothing measurable of
    // the starting value. The counter stops wherever it happens to be, so callers can't assume a
    // phase.
    std::vector<float> warm(60000);
    g.getVector(warm.data(), static_cast<int>(warm.size()));
    return g;
}

TEST(WaveGenerator, TypeNamesAndOutOfRangeTypes)
{
    WaveGenerator g;
    const wchar_t* names[] = {L"Sine", L"Cosine", L"Triangle", L"Square", L"Rounded Square",
                              L"Saw Up", L"Saw Down", L"White Noise", L"Pink Noise", L"Random Level"};
    for (int t = 0; t < WaveGenerator::kNumTypes; ++t) {
        g.setType(t);
        EXPECT_EQ(g.getTypeName(), names[t]);
    }
    // A type past the end falls back to 0, the sine, while a negative one is not replaced and has
    // no name.
    g.setType(12);
    EXPECT_EQ(g.getType(), 0);
    EXPECT_EQ(g.getTypeName(), L"Sine");
    g.setType(-3);
    EXPECT_EQ(g.getTypeName(), L"??");
}

TEST(WaveGenerator, DutySettingRunsFromPointTwoToPointEight)
{
    WaveGenerator g;
    EXPECT_EQ(g.getDuty(), 0.5f);
    // The duty is 0.2 + 0.6 x knob, so a knob of 0.5 gives 0.5.
    for (auto [knob, duty] : {std::pair{0.0f, 0.2f}, {1.0f, 0.8f}, {0.5f, 0.5f}}) {
        g.setDuty(knob);
        EXPECT_FLOAT_EQ(g.getDuty(), duty) << knob;
    }
}

TEST(WaveGenerator, SilentUntilADepthIsSet)
{
    WaveGenerator g;
    g.setSampleRate(44100.0f);
    g.setType(WaveGenerator::Square);
    g.setRate(440.0f);
    std::vector<float> out(4096);
    g.getVector(out.data(), 4096);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

// The differences of the level while the square rises from -1 to +1.
std::vector<float> riseSteps(WaveGenerator& g)
{
    std::vector<float> steps;
    float before = g.level();
    bool rising = false;
    // The limit ends the loop if +1 is never reached; at 441 Hz it spans 20 periods of 100
    // samples.
    for (int i = 0; i < 2000; ++i) {
        g.getValue();
        g.updateCnt();
        const float now = g.level();
        // The level must leave exactly -1, so a rise already under way at the call is passed over
        // and the steps cover a full swing.
        if (before == -1.0f && now > -1.0f)
            rising = true;
        // Stored before the test for +1, so the shortened last step is in the list too.
        if (rising)
            steps.push_back(now - before);
        if (rising && now == 1.0f)
            break;
        before = now;
    }
    return steps;
}

TEST(WaveGenerator, SquaresCrossInAPointOneMillisecondSlewTheRoundedOnesSlowedAtTheCorners)
{
    WaveGenerator square = settled(WaveGenerator::Square, 441.0f);
    // The swing of 2 takes 0.1 ms, or 4.41 samples, so a step is 0.4535. Four steps lead from -1
    // to 0.814 and the fifth has only 0.186 left.
    EXPECT_FLOAT_EQ(square.slewStep(), 2.0f / 4.41f);
    const auto fast = riseSteps(square);
    // Four whole steps and a last one cut at +1: about 4.4 samples.
    ASSERT_EQ(fast.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(fast[i], square.slewStep(), 1e-6f);

    WaveGenerator rounded = settled(WaveGenerator::RoundedSquare, 441.0f);
    const auto steps = riseSteps(rounded);
    int slow = 0, quick = 0;
    // The last step is left out because it is cut at +1 and matches neither speed. A slow step is
    // 0.00907, so 23 of them pass -0.8 and reach -0.791; three full steps then lead to 0.569.
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        if (std::fabs(steps[i] - rounded.slewStep()) < 1e-5f)
            ++quick;
        else if (std::fabs(steps[i] - 0.02f * rounded.slewStep()) < 1e-5f)
            ++slow;
    }
    // From -1 to -0.8 at a fiftieth of the speed (23 steps), then at full
    // speed; the step from inside the range overshoots +1 and stops there.
    EXPECT_EQ(slow, 23);
    EXPECT_EQ(quick, 3);
    EXPECT_EQ(quick + slow + 1, static_cast<int>(steps.size()));
}

TEST(WaveGenerator, TrianglesRiseForTheirDutyOfThePeriod)
{
    struct Row {
        int type;
        float knob, rising;
    };
    // The saws get the knob end that points the other way: knob 0 would mean a duty of 0.2, yet
    // the rising saw still rises for 0.9 of its period.
    for (const Row& r : {Row{WaveGenerator::Triangle, 0.0f, 0.2f}, Row{WaveGenerator::Triangle, 1.0f, 0.8f},
                         Row{WaveGenerator::SawUp, 0.0f, 0.9f}, Row{WaveGenerator::SawDown, 1.0f, 0.1f}}) {
        SCOPED_TRACE(r.type);
        WaveGenerator g = settled(r.type, 441.0f, r.knob);
        std::vector<float> out(10000);
        g.getVector(out.data(), 10000);
        int up = 0;
        float lo = 0.0f, hi = 0.0f;
        for (size_t i = 1; i < out.size(); ++i) {
            up += out[i] > out[i - 1] ? 1 : 0;
            lo = std::min(lo, out[i]);
            hi = std::max(hi, out[i]);
        }
        EXPECT_NEAR(up / 9999.0f, r.rising, 0.015f);
        EXPECT_NEAR(lo, -1.0f, 0.03f);
        EXPECT_NEAR(hi, 1.0f, 0.03f);
    }
}

TEST(WaveGenerator, RandomLevelHoldsOnePeriodAndDrawsFromItsOwnSource)
{
    WaveGenerator g = settled(WaveGenerator::RandomLevel, 4410.0f); // period 10 samples
    float held = g.getValue();
    g.updateCnt();
    int draws = 0;
    for (int i = 0; i < 1000; ++i) {
        // Read before getValue, since a counter below 1 means that this call draws the new level.
        // With 10 samples a period, 1000 samples hold 100 draws, give or take one at the edges.
        const bool periodStarts = g.counter() < 1.0f;
        const float v = g.getValue();
        g.updateCnt();
        if (periodStarts) {
            ++draws;
            EXPECT_NE(v, held);
        } else {
            EXPECT_EQ(v, held);
        }
        held = v;
        EXPECT_LE(std::fabs(v), 0.7586f);
    }
    EXPECT_NEAR(draws, 100, 1);

    // The same seed gives the same noise; the source can be reseeded.
    WaveGenerator a(7), b(7);
    for (WaveGenerator* x : {&a, &b}) {
        x->setType(WaveGenerator::WhiteNoise);
        x->setDepth(1.0f);
    }
    std::vector<float> first(512), second(512);
    a.getVector(first.data(), 512);
    b.getVector(second.data(), 512);
    EXPECT_EQ(first, second);
    // Both sources have advanced equally up to here, so only the new seed can make the next blocks
    // differ.
    b.random().reseed(99);
    b.getVector(second.data(), 512);
    a.getVector(first.data(), 512);
    EXPECT_NE(first, second);
}

TEST(WaveGenerator, PinkBankHasSectionsTwoOctavesApart)
{
    struct Row {
        float rate;
        int sections;
    };
    for (const Row& r : {Row{44100.0f, 7}, Row{192000.0f, 8}, Row{48000.0f, 7}}) {
        WaveGenerator g;
        g.setSampleRate(r.rate);
        ASSERT_EQ(g.pinkSections(), r.sections) << r.rate;
        float sum = 0.0f;
        for (int k = 0; k < r.sections; ++k) {
            // The last section has gain 1 and each one before it is 6 dB lower. Seven sections run
            // from 0.0158 at k = 0 up to 1 and sum to about 1.989, which the normalisation divides
            // out.
            EXPECT_FLOAT_EQ(g.pinkGain(k), std::pow(10.0f, -6.0f * static_cast<float>(r.sections - 1 - k) / 20.0f));
            sum += g.pinkGain(k);
        }
        EXPECT_FLOAT_EQ(g.pinkNormalisation(), 1.0f / sum);
    }
    WaveGenerator g;
    g.setSampleRate(44100.0f);
    const float cutoffs[] = {7018.0f, 1754.0f, 439.0f, 110.0f, 27.4f, 6.85f, 1.71f};
    // Turns the coefficient back into hertz as coefficient x rate / 2 pi. Each cutoff is a quarter
    // of the one before, so section 0 is the highest and also the quietest.
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(g.pinkCoefficient(k) * 44100.0f / 6.2831853f / cutoffs[k], 1.0f, 0.005f) << k;
}

// At rate 0 the counter rests at 0 instead of counting on, and a counter
// that ran up during a very slow sweep folds into the next period at once.
TEST(WaveGenerator, TheCounterStaysWithinOnePeriod)
{
    platform::ScopedFlushToZero ftz;
    WaveGenerator idle;
    idle.setSampleRate(44100.0f);
    idle.setType(WaveGenerator::Sine);
    idle.setDepth(1.0f);
    idle.setRate(0.0f);
    std::vector<float> block(44100);
    // The quotient overflows once the rate is below about 1.3e-34, some 78 e-folds down from 1 Hz;
    // 352800 samples are more than twice that.
    for (int s = 0; s < 8; ++s)
        idle.getVector(block.data(), 44100);
    // The rate has glided to where the period no longer fits a float.
    EXPECT_EQ(idle.sampleRate() / idle.currentRate(), INFINITY);
    EXPECT_EQ(idle.counter(), 0.0f);

    WaveGenerator slow;
    slow.setSampleRate(44100.0f);
    slow.setDepth(1.0f);
    slow.setRate(0.001f);
    std::vector<float> longBlock(1 << 20);
    // 17 x 2^20 samples are fewer than the 44100000 in a period at 0.001 Hz, so the counter can
    // climb past 2^23, from where a float holds whole numbers only.
    for (int s = 0; s < 17; ++s)
        slow.getVector(longBlock.data(), 1 << 20);
    ASSERT_GE(slow.counter(), 8388608.0f);
    slow.setRate(440.0f);
    for (int i = 0; i < 44100; ++i) {
        slow.getValue();
        slow.updateCnt();
        // Checked on each sample because the period shrinks as the rate glides up, and the counter
        // has to stay below the new period, not just the final one.
        ASSERT_LT(slow.counter(), slow.sampleRate() / slow.currentRate()) << i;
    }
    // The note itself: a sine near 440 Hz once the rate has glided there.
    slow.getVector(block.data(), 44100);
    EXPECT_NEAR(testsig::peakFrequency(std::vector<float>(block.begin() + 22050, block.end()), 44100.0f, 300.0f,
                                       600.0f, 1.0f),
                440.0f, 3.0f);
}

TEST(WaveGenerator, ResetRestartsTheGlidesAndKeepsTheTargets)
{
    WaveGenerator g = settled(WaveGenerator::Square, 441.0f, 0.0f);
    g.reset();
    EXPECT_EQ(g.counter(), 0.0f);
    EXPECT_EQ(g.currentRate(), 1.0f);
    EXPECT_EQ(g.currentDepth(), 0.0f);
    EXPECT_EQ(g.level(), 0.0f);
    EXPECT_EQ(g.getRate(), 441.0f);
    EXPECT_EQ(g.getDepth(), 1.0f);
    // Unlike rate and depth, which start again from 1 and 0, the duty already reads its target,
    // 0.2 for knob 0.
    EXPECT_NEAR(g.currentDuty(), 0.2f, 1e-4f);
    EXPECT_EQ(g.getType(), WaveGenerator::Square);
    // Targets that are not finite are ignored; a negative rate is 0.
    g.setRate(NAN);
    g.setDepth(INFINITY);
    EXPECT_EQ(g.getRate(), 441.0f);
    EXPECT_EQ(g.getDepth(), 1.0f);
    g.setRate(-5.0f);
    EXPECT_EQ(g.getRate(), 0.0f);
}

} // namespace

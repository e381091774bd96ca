/*
 * Tests a generator that adds crackles and looped background noise to its input. Long runs of
 * steady input record when each crackle source fires, and the spacing is checked against
 * statistical limits; other tests watch the loop readers between blocks or subtract the input to
 * get at the noise alone. A fixed seed makes each run repeatable, so these limits do not fail at
 * random. The tables behind the sounds are checked by length, peak and first samples.
 */
#include "Modulation/fxNoiseGenerator.h"

#include "Modulation/fxNoiseGeneratorTables.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

namespace {

using P = fxNoiseGenerator::Param;

class NoiseGeneratorTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static std::unique_ptr<fxNoiseGenerator> make(float rate, std::uint64_t seed = 1)
    {
        auto fx = std::make_unique<fxNoiseGenerator>();
        // Seeding comes before prepare and power-on, so any draw made there already follows the
        // seed.
        fx->seedNoise(seed);
        fx->prepare(rate, fx->maxBlockSize());
        fx->powerOn(true);
        return fx;
    }

    // Runs blocks of a steady input level and records, per crackle source,
    // the times (seconds) at which it fired.
    static std::array<std::vector<double>, 3> fireTimes(fxNoiseGenerator& fx, float rate, double seconds,
                                                        float input = 0.0f, int block = 128)
    {
        // A firing is noticed by comparing the source's counter before and after each block, and
        // is dated to the start of that block. The times are therefore coarse by up to one block,
        // about 2.9 ms for 128 samples at 44.1 kHz, and two firings in one block count once. Times
        // start at zero on each call, while the generator carries on from its earlier state.
        std::array<std::vector<double>, 3> times;
        std::vector<float> in(static_cast<size_t>(block)), out(in.size());
        const long blocks = static_cast<long>(seconds * rate / block);
        for (long b = 0; b < blocks; ++b) {
            std::array<long, 3> before{};
            for (int s = 0; s < 3; ++s)
                before[static_cast<size_t>(s)] = fx.crackle(s).fires;
            std::fill(in.begin(), in.end(), input);
            float* i = in.data();
            float* o = out.data();
            fx.process(&i, &o, block);
            for (int s = 0; s < 3; ++s)
                if (fx.crackle(s).fires != before[static_cast<size_t>(s)])
                    times[static_cast<size_t>(s)].push_back(static_cast<double>(b * block) / rate);
        }
        return times;
    }

    static std::vector<double> intervals(const std::vector<double>& times)
    {
        std::vector<double> d;
        // Starting at 1 makes zero or one firing give an empty list.
        for (size_t i = 1; i < times.size(); ++i)
            d.push_back(times[i] - times[i - 1]);
        return d;
    }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(NoiseGeneratorTest, TablesHaveTheirLengthsPeaksAndFirstCrackleSamples)
{
    struct Row {
        const char* name;
        std::span<const float> table;
        size_t length;
        float peak;
    };
    const Row rows[] = {
        {"crackle 1", crackle_table1, 80, 1.0f},  {"crackle 2", crackle_table2, 22, 1.0f},
        {"crackle 3", crackle_table3, 58, 1.0f},  {"low 1", low_table1, 2022, 0.006f},
        {"low 2", low_table2, 1990, 0.007f},      {"low 3", low_table3, 1992, 0.008f},
        {"low 4", low_table4, 2040, 0.009f},      {"high 1", high_table1, 8192, 0.003f},
        {"high 2", high_table2, 8192, 0.003f},    {"high 3", high_table3, 8192, 0.003f},
        {"high 4", high_table4, 8192, 0.003f},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.table.size(), row.length) << row.name;
        float peak = 0.0f;
        for (float v : row.table)
            peak = std::max(peak, std::fabs(v));
        // The comparison is exact, so the largest magnitude in the table must be the very float
        // written in the row.
        EXPECT_EQ(peak, row.peak) << row.name;
    }
    // The first samples catch a table that is shifted or swapped, which length and peak alone
    // could miss: crackle tables 1 to 3 share the same peak.
    const float starts[3][3] = {{0.0235f, -0.0262f, -0.0031f}, {0.0106f, -0.046f, -0.0716f}, {-0.032f, 0.0065f, -0.037f}};
    const std::span<const float> crackles[3] = {crackle_table1, crackle_table2, crackle_table3};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(crackles[c][static_cast<size_t>(i)], starts[c][i]) << "crackle " << c + 1 << " sample " << i;
}

TEST_F(NoiseGeneratorTest, CracklesFireAtTheirIntervalsAtEveryRate)
{
    // Crackles are counted at 44.1 kHz whatever the host rate: A every 1 to
    // 3 s, B and C every 0 to 1 s (plus the crackle's own length).
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto fx = make(rate, 11);
        // In 150 s source A fires about 75 times at a mean of 2 s and the others about 300 times,
        // well over the 30 intervals required below.
        const auto times = fireTimes(*fx, rate, 150.0);
        ASSERT_FALSE(times[0].empty());
        EXPECT_NEAR(times[0][0], 3.0, 0.01); // the first interval of A
        // The slack covers the block-sized error in the recorded times.
        const double slack = 0.01;
        const double upper[3] = {3.0, 1.0, 1.0}, lower[3] = {1.0, 0.0, 0.0};
        for (int s = 0; s < 3; ++s) {
            const auto d = intervals(times[static_cast<size_t>(s)]);
            ASSERT_GT(d.size(), 30u) << "source " << s;
            const auto [shortest, longest] = std::minmax_element(d.begin(), d.end());
            const double mean = std::accumulate(d.begin(), d.end(), 0.0) / static_cast<double>(d.size());
            EXPECT_GE(*shortest, lower[s] - slack) << "source " << s;
            // The extra 1 % leaves room for the crackle's own length, at most 80 samples or 1.8 ms
            // at 44.1 kHz.
            EXPECT_LE(*longest, upper[s] * 1.01 + slack) << "source " << s;
            // The mean must be near the middle of the range, 2 ± 0.4 s for A and 0.5 ± 0.2 s for
            // the others, and the spread must cover over 70 % of it. A source stuck at one
            // interval would fail the second check.
            EXPECT_NEAR(mean, 0.5 * (lower[s] + upper[s]), 0.2 * (upper[s] - lower[s])) << "source " << s;
            EXPECT_GT(*longest - *shortest, 0.7 * (upper[s] - lower[s])) << "source " << s;
        }
    }
}

TEST_F(NoiseGeneratorTest, LoudInputShortensTheIntervalsAndRaisesCracklesBAndC)
{
    struct Row {
        float overDb, intervalScale, levelScale;
    };
    // The interval shrinks by half the excess in dB and the level grows by all of it: 20 dB over
    // gives 10^(-20/40) = 0.316 and 10^(20/20) = 10. At 60 dB over the interval goes on shrinking,
    // but the level is held at 10. Below the threshold nothing changes.
    const Row rows[] = {{-1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, {20.0f, 0.316228f, 10.0f}, {60.0f, 0.0316228f, 10.0f}};
    for (const Row& row : rows) {
        const auto d = fxNoiseGenerator::crackleDynamics(-28.0f + row.overDb, -28.0f);
        EXPECT_NEAR(d.intervalScale, row.intervalScale, 1e-5f) << row.overDb << " dB over";
        EXPECT_NEAR(d.levelScale, row.levelScale, 1e-4f) << row.overDb << " dB over";
    }

    // A steady input whose follower settles 20 dB over the threshold.
    const float rate = 48000.0f;
    auto fx = make(rate, 5);
    // These are one-pole coefficients for 5 ms and 20 ms. With a constant input the follower
    // settles at input * (1 - a) / (1 - a * b), so the input below is that formula turned round to
    // reach the wanted follower value.
    const double a = std::exp(-1.0 / (0.005 * rate)), b = std::exp(-1.0 / (0.02 * rate));
    const double follower = std::pow(10.0, (fx->thresholdDb() + 20.0) / 20.0);
    const auto input = static_cast<float>(follower * (1.0 - a * b) / (1.0 - a));
    // This second of audio lets the follower settle; its firing times are not used.
    fireTimes(*fx, rate, 1.0, input);
    // The upper limits shrink by 0.316: 3 s becomes 0.95 s and 1 s becomes 0.32 s. The level of
    // source 0 stays at 0.2, whatever the input does.
    EXPECT_NEAR(fx->crackle(0).upperSeconds, 0.95f, 0.01f);
    EXPECT_NEAR(fx->crackle(1).upperSeconds, 0.32f, 0.01f);
    EXPECT_NEAR(fx->crackle(2).upperSeconds, 0.32f, 0.01f);
    EXPECT_NEAR(fx->crackle(0).level, 0.2f, 1e-6f);
    EXPECT_NEAR(fx->crackle(1).level, 0.6f, 0.01f);
    EXPECT_NEAR(fx->crackle(2).level, 0.7f, 0.01f);
    const auto times = fireTimes(*fx, rate, 60.0, input);
    for (int s = 0; s < 3; ++s) {
        const auto all = intervals(times[static_cast<size_t>(s)]);
        // This must stop the test when it fails, because the next line skips two elements and
        // needs them to exist.
        ASSERT_GT(all.size(), 10u) << "source " << s;
        const std::vector<double> d(all.begin() + 2, all.end()); // the first two were drawn before the input came
        // A's lower bound stays 1 s: its intervals now lie between 0.95 and 1 s.
        EXPECT_LE(*std::max_element(d.begin(), d.end()), (s == 0 ? 1.0 : 0.32) + 0.01) << "source " << s;
        EXPECT_GE(*std::min_element(d.begin(), d.end()), s == 0 ? 0.94 : 0.0) << "source " << s;
    }
}

TEST_F(NoiseGeneratorTest, ABackgroundLoopNeverStartsAgainRightAway)
{
    const float rate = 48000.0f;
    auto fx = make(rate, 3);
    std::vector<float> block(128, 0.0f);
    // Input and output are the same buffer, so each block's output is the next one's input; the
    // test looks at the loop readers and not at the sound.
    float* io = block.data();
    int wraps[2] = {};
    // Tables are numbered from 1 to 4, so slot 0 stays unused.
    bool seen[2][5] = {};
    for (long t = 0; t < static_cast<long>(rate) * 120; t += 128) {
        const fxNoiseGenerator::LoopReader* loops[2] = {&fx->lowLoop(), &fx->highLoop()};
        int number[2], position[2];
        // The pointers lead into the live generator, so number and position are copied before
        // process changes them.
        for (int k = 0; k < 2; ++k) {
            number[k] = loops[k]->number;
            position[k] = loops[k]->position;
        }
        fx->process(&io, &io, 128);
        for (int k = 0; k < 2; ++k) {
            seen[k][loops[k]->number] = true;
            // A position that went backwards means the loop ended and another began. Blocks of 128
            // are far shorter than a loop, so a wrap cannot hide between two looks.
            if (loops[k]->position < position[k]) {
                ++wraps[k];
                ASSERT_NE(loops[k]->number, number[k]) << (k == 0 ? "low" : "high") << " loop at " << t;
            }
        }
    }
    EXPECT_GT(wraps[0], 150); // a low loop lasts about 0.73 s
    EXPECT_GT(wraps[1], 300); // a high one 0.37 s
    for (int k = 0; k < 2; ++k)
        for (int number = 1; number <= 4; ++number)
            EXPECT_TRUE(seen[k][number]) << "loop " << k << " table " << number;
}

TEST_F(NoiseGeneratorTest, OutputIsTheInputPlusTheNoiseAtItsGain)
{
    // The same seed gives the same noise; only its gain differs: -3 dB at
    // 0, +4.5 dB at 0.5, +12 dB at 1, and the noise never goes away.
    const float rate = 48000.0f;
    const auto guitar = testsig::guitar(static_cast<int>(rate), rate);
    std::vector<double> levels;
    for (float knob : {0.0f, 0.5f, 1.0f}) {
        auto fx = make(rate, 9);
        fx->setParameter(P::kGain, knob);
        const auto out = testsig::runMono(*fx, guitar);
        std::vector<float> noise(out.size());
        for (size_t t = 0; t < out.size(); ++t)
            noise[t] = out[t] - guitar[t];
        levels.push_back(testsig::rmsDb(noise, 4096));
    }
    // The quietest setting must still be audible, which also makes the two differences below
    // meaningful.
    EXPECT_GT(levels[0], -80.0);
    EXPECT_NEAR(levels[1] - levels[0], 7.5, 0.01);
    EXPECT_NEAR(levels[2] - levels[0], 15.0, 0.01);
}

TEST_F(NoiseGeneratorTest, HissStaysBoundedAtLowHostRates)
{
    // The 10 kHz high-pass is held below Nyquist at these rates.
    for (float rate : {8000.0f, 16000.0f, 22050.0f}) {
        auto fx = make(rate, 2);
        // With silent input the output is the noise alone. A filter that became unstable would
        // soon show up as a value that is not finite or as a level over the limit.
        const auto out = testsig::runMono(*fx, std::vector<float>(static_cast<size_t>(2 * rate), 0.0f));
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << "rate " << rate;
        EXPECT_LT(testsig::rms(out), 0.05) << "rate " << rate;
        EXPECT_GT(testsig::rms(out), 0.0) << "rate " << rate;
    }
}

} // namespace

/*
 * Drives the glitch effect's building blocks directly, without the effect around them: the mode
 * table, the grain buffer and the modulated filter. The buffer tests load a mode's row into a
 * Buffer and feed it a ramp whose values name their own positions, so each output sample tells
 * which input sample was replayed. Where timing matters they process one sample per call and watch
 * state(). Seeded Random31 generators make the modulated runs repeatable.
 */
#include "Delay/GlitchProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// A buffer set up from a mode's row, its repeat modulation off unless asked.
void setUpFromMode(glitch::Buffer& b, int mode, bool modulatedRepeats = false)
{
    const glitch::ModeSettings& s = glitch::modeSettings(mode);
    b.prepare(kRate);
    // Grain lengths are cut to whole samples: 83 ms at 48 kHz gives 3984.
    b.baseLength = static_cast<int>(kRate * s.buffer.grainMs / 1000.0f);
    b.currentLength = b.baseLength;
    b.speed = s.buffer.speed;
    b.repeats = s.buffer.repeats;
    b.modulator.rateTarget = s.buffer.rateHz;
    b.modulator.shape = s.buffer.shape;
    b.speedDepth = s.buffer.speedDepth;
    // A depth of 0 keeps the repeat count at the row's own number, which the tests with fixed
    // timing need.
    b.repeatDepth = modulatedRepeats ? s.buffer.repeatDepth : 0.0f;
    b.restart();
}

// Values start at 1, so a silent output sample can't be mistaken for the first input sample.
// Floats hold these whole numbers exactly, which allows ASSERT_EQ.
std::vector<float> ramp(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<size_t>(k)] = static_cast<float>(k + 1);
    return x;
}

TEST(GlitchModes, TableRowsKeepTheirNamesAndGains)
{
    // The loop below indexes this array up to kModes, so a new mode needs its name added here in
    // table order.
    const wchar_t* names[] = {L"Bypass", L"Time Cracked", L"Jumper", L"Drift", L"Glitchy Jungle", L"Floating Lava",
                              L"The Hive", L"Space Piercer"};
    for (int mode = 0; mode < glitch::kModes; ++mode)
        EXPECT_STREQ(glitch::modeSettings(mode).name, names[mode]);
    EXPECT_EQ(glitch::modeSettings(1).gain, 1.52493036f);
    EXPECT_EQ(glitch::modeSettings(5).gain, 0.741310239f);
    EXPECT_EQ(glitch::modeSettings(7).buffer.speed, -1.0f);
    EXPECT_EQ(glitch::modeSettings(4).filter.cutoffHz, 889.0f);
}

TEST(GlitchBuffer, JumperHearsTheGrainLiveThenOnceMore)
{
    Random31 random(1);
    glitch::Buffer b;
    setUpFromMode(b, 2);
    const int grain = b.baseLength; // 83 ms
    ASSERT_EQ(grain, 3984);
    const std::vector<float> x = ramp(3 * grain);
    std::vector<float> y(x.size());
    b.process(x.data(), y.data(), static_cast<int>(x.size()), random, kRate);
    for (int k = 0; k < grain; ++k) {
        ASSERT_EQ(y[static_cast<size_t>(k)], x[static_cast<size_t>(k)]) << "live " << k;
        ASSERT_EQ(y[static_cast<size_t>(grain + k)], x[static_cast<size_t>(k)]) << "replay " << k;
        // The input that arrived during the replay is never heard: the third grain is live again
        // and starts at x[2 * grain], not where the first recording ended.
        ASSERT_EQ(y[static_cast<size_t>(2 * grain + k)], x[static_cast<size_t>(2 * grain + k)]) << "next grain " << k;
    }
}

TEST(GlitchBuffer, JumperRepeatLimitMovesWithTheModulator)
{
    // The limit is 2 + int(2 m 0.51): with the modulator held at m, a grain
    // is heard live and replayed (limit - 1) times before the next one.
    const struct {
        float m;
        int replays;
    } rows[] = {{-1.0f, 0}, {-0.5f, 1}, {0.0f, 1}, {0.99f, 2}};
    for (const auto& row : rows) {
        Random31 random(7);
        glitch::Buffer b;
        setUpFromMode(b, 2, true);
        // A rate of 0 stops the modulator from drawing a new value, so the one written next stays
        // for the whole run.
        b.modulator.rateTarget = 0.0f;
        b.modulator.random = row.m;
        // Twenty grains hold several full cycles, as the longest cycle here is one live pass and
        // two replays.
        const std::vector<float> x = ramp(20 * b.baseLength);
        int highest = -1;
        // One sample per call, so that no state is passed over between two looks.
        for (size_t k = 0; k < x.size(); ++k) {
            float y = 0.0f;
            b.process(&x[k], &y, 1, random, kRate);
            highest = std::max(highest, b.state());
        }
        // The state counts the live pass as 1 when the recording ends.
        EXPECT_EQ(highest, row.replays == 0 ? -1 : row.replays) << row.m;
    }
}

TEST(GlitchBuffer, FloatingLavaReplaysLastSixAndAQuarterGrainLengths)
{
    Random31 random(1);
    glitch::Buffer b;
    setUpFromMode(b, 5);
    const int grain = b.baseLength; // 11 ms
    // Playing 528 samples at 0.16 of normal speed takes 528 / 0.16 = 3300 samples.
    const int replay = static_cast<int>(std::trunc(static_cast<float>(grain) / 0.16f));
    EXPECT_NEAR(static_cast<double>(replay) / grain, 6.25, 0.01);
    const std::vector<float> x = ramp(4 * replay);
    float y = 0.0f;
    int changes = 0, lastState = b.state(), lastChange = 0;
    for (int k = 0; k < 4 * replay; ++k) {
        b.process(&x[static_cast<size_t>(k)], &y, 1, random, kRate);
        if (b.state() != lastState && b.state() > 0) {
            // The first change marks the end of the live recording, which lasts one grain and not
            // one replay, so it only sets the starting point for the next interval.
            if (changes > 0) {
                EXPECT_EQ(k - lastChange, replay);
            }
            lastChange = k;
            ++changes;
        }
        lastState = b.state();
    }
    // Without at least two changes the interval check above would never have run.
    EXPECT_GE(changes, 2);
}

TEST(GlitchBuffer, SpacePiercerReplaysEachGrainBackwards)
{
    Random31 random(1);
    glitch::Buffer b;
    setUpFromMode(b, 7);
    const int grain = b.baseLength; // 126 ms
    const std::vector<float> x = ramp(2 * grain);
    std::vector<float> y(x.size());
    b.process(x.data(), y.data(), static_cast<int>(x.size()), random, kRate);
    // Once recorded, the replay runs from the grain's end to its start.
    for (int k = grain + 2; k < 2 * grain; ++k)
        ASSERT_LT(y[static_cast<size_t>(k)], y[static_cast<size_t>(k - 1)]) << k;
    // The reverse pass ends on the grain's second sample, not on x[0].
    EXPECT_EQ(y[static_cast<size_t>(2 * grain - 1)], x[1]);
}

TEST(GlitchFilter, CutoffStaysWithinTwentyFiveHertzAndTwentyKilohertz)
{
    Random31 random(3);
    // One base lies below the 25 Hz floor, and the other is close enough to 20 kHz for a deep
    // upward sweep to reach past it.
    for (float base : {20.0f, 15000.0f}) {
        glitch::Filter f;
        f.restart();
        f.baseCutoff = base;
        f.depth = 5.0f;
        f.modulator.shape = glitch::Modulator::kRandomStep;
        f.modulator.rateTarget = 200.0f;
        std::vector<float> x(20000, 0.1f);
        float lowest = 1e9f, highest = 0.0f;
        for (float& v : x) {
            // Input and output are the same sample here, so the filter must work in place.
            f.process(&v, &v, 1, kRate, random);
            lowest = std::min(lowest, f.cutoff);
            highest = std::max(highest, f.cutoff);
            ASSERT_TRUE(std::isfinite(v));
        }
        EXPECT_GE(lowest, 25.0f);
        EXPECT_LE(highest, 20000.0f);
    }
    // At a low host rate the sweep stays below Nyquist.
    glitch::Filter f;
    f.restart();
    // 19 kHz is allowed at 48 kHz but lies above 11025 Hz, half of the 22050 Hz rate used below,
    // so only a limit tied to the rate can hold it down.
    f.baseCutoff = 19000.0f;
    f.modulator.rateTarget = 1.0f;
    std::vector<float> x(4000, 0.5f);
    f.process(x.data(), x.data(), 4000, 22050.0f, random);
    EXPECT_LT(f.cutoff, 11025.0f);
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace

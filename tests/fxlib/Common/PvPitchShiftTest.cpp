#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/pitch/PvPitchShiftWhammy.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(PvPitchShift, SemitonesAreHeldToEachShiftersRange)
{
    const struct {
        float given, down, up, whammy;
    } rows[] = {
        {-30.0f, -24.0f, 0.0f, -24.0f}, {5.0f, 0.0f, 5.0f, 5.0f},   {30.0f, 0.0f, 24.0f, 24.0f},
        {-3.0f, -3.0f, 0.0f, -3.0f},    {-7.5f, -7.5f, 0.0f, -7.5f}, {NAN, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& row : rows) {
        PvPitchShiftDn down;
        PvPitchShiftUp up;
        PvPitchShiftWhammy whammy;
        down.setSemitone(row.given);
        up.setSemitone(row.given);
        whammy.setSemitone(row.given);
        EXPECT_EQ(down.getSemitone(), row.down) << row.given;
        EXPECT_EQ(up.getSemitone(), row.up) << row.given;
        EXPECT_EQ(whammy.getSemitone(), row.whammy) << row.given;
    }
}

// At no shift every frame comes back with its own phases, so the output is
// the input N - Ha core samples later, and the output queue's lead of
// silence later again, weighted only by the window and crossfade gains (the
// same gain at the same place in every hop).
template <class Engine>
void expectDelayedCopy(int delay, int hop)
{
    platform::ScopedFlushToZero ftz;
    constexpr float rate = 44100.0f;
    const int n = 44100;
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        x[static_cast<size_t>(i)] = 0.3f * std::sin(6.2831853f * 310.0f * t) + 0.2f * std::sin(6.2831853f * 1234.5f * t) +
                                    0.1f * std::sin(6.2831853f * 2950.0f * t + 1.0f);
    }
    Engine e;
    e.setSampleRate(rate);
    e.reset();
    e.setSemitone(0.0f);
    std::vector<float> y(x.size());
    for (int t = 0; t + hop <= n; t += hop)
        e.process(x.data() + t, y.data() + t, hop);
    // The per-place gain that best maps x, d samples back, onto y, and what it leaves.
    auto residualDb = [&](int d, std::vector<double>* gains) {
        std::vector<double> xy(static_cast<size_t>(hop)), xx(static_cast<size_t>(hop));
        for (int t = 8192; t < n - hop; ++t) {
            const auto p = static_cast<size_t>(t % hop);
            xy[p] += static_cast<double>(y[static_cast<size_t>(t)]) * x[static_cast<size_t>(t - d)];
            xx[p] += static_cast<double>(x[static_cast<size_t>(t - d)]) * x[static_cast<size_t>(t - d)];
        }
        double error = 0.0, signal = 0.0;
        for (int t = 8192; t < n - hop; ++t) {
            const auto p = static_cast<size_t>(t % hop);
            const double fit = xy[p] / xx[p] * x[static_cast<size_t>(t - d)];
            error += (y[static_cast<size_t>(t)] - fit) * (y[static_cast<size_t>(t)] - fit);
            signal += static_cast<double>(y[static_cast<size_t>(t)]) * y[static_cast<size_t>(t)];
        }
        if (gains != nullptr)
            for (size_t p = 0; p < xy.size(); ++p)
                gains->push_back(xy[p] / xx[p]);
        return 10.0 * std::log10(error / signal);
    };
    std::vector<double> gains;
    const double atDelay = residualDb(delay, &gains);
    EXPECT_LT(atDelay, -50.0);
    EXPECT_GT(residualDb(delay - 1, nullptr), atDelay + 30.0);
    EXPECT_GT(residualDb(delay + 1, nullptr), atDelay + 30.0);
    for (double g : gains) {
        EXPECT_GT(g, 0.3);
        EXPECT_LT(g, 1.2);
    }
}

TEST(PvPitchShift, AtNoShiftTheDownShifterDelaysBy1023)
{
    // 768, and a lead of one hop less a sample.
    expectDelayedCopy<PvPitchShiftDn>(1023, 256);
}

TEST(PvPitchShift, AtNoShiftTheUpShifterDelaysBy1215)
{
    // 960, and a lead of the longest synthesis hop (256) less a sample.
    expectDelayedCopy<PvPitchShiftUp>(1215, 64);
}

TEST(PvPitchShift, GlideClosesTenPercentPerHopAndSnapsAtTheNinetiethHop)
{
    PvPitchShiftDn e;
    e.setSemitone(-12.0f);
    std::vector<float> block(256, 0.0f);
    float previousGap = 12.0f;
    for (int hop = 1; hop <= 89; ++hop) {
        e.process(block.data(), block.data(), 256);
        const float gap = e.getCurrentSemitone() + 12.0f;
        ASSERT_NEAR(gap, 0.9f * previousGap, 1e-4f) << "hop " << hop;
        ASSERT_NE(e.getCurrentSemitone(), -12.0f) << "hop " << hop;
        previousGap = gap;
    }
    e.process(block.data(), block.data(), 256);
    EXPECT_EQ(e.getCurrentSemitone(), -12.0f);
    EXPECT_EQ(e.getPitchRatio(), 0.5f);
    EXPECT_EQ(e.synthesisHop(), 128);
    EXPECT_EQ(e.overlap(), 896);
    EXPECT_EQ(e.getSemitone(), -12.0f);
}

struct ShiftCase {
    const char* engine;
    float semitones;
    float rate;
    int block;
    float expectedHz;
};

std::vector<float> shiftSine(const ShiftCase& c)
{
    auto x = testsig::sine(220.0f, 0.5f, static_cast<int>(c.rate * 2.0f), c.rate);
    auto run = [&](auto& e) {
        e.setSampleRate(c.rate);
        e.reset();
        e.setSemitone(c.semitones);
        for (size_t t = 0; t + static_cast<size_t>(c.block) <= x.size(); t += static_cast<size_t>(c.block))
            e.process(x.data() + t, x.data() + t, c.block);
    };
    const std::string name = c.engine;
    if (name == "down") {
        PvPitchShiftDn e;
        run(e);
    } else if (name == "up") {
        PvPitchShiftUp e;
        run(e);
    } else {
        PvPitchShiftWhammy e;
        run(e);
    }
    return x;
}

TEST(PvPitchShift, ShiftedSineComesOutAtTheShiftedFrequency)
{
    platform::ScopedFlushToZero ftz;
    const ShiftCase cases[] = {
        {"down", -12.0f, 44100.0f, 256, 110.0f}, {"up", 12.0f, 44100.0f, 256, 440.0f},
        {"down", -12.0f, 48000.0f, 128, 110.0f}, {"up", 12.0f, 48000.0f, 128, 440.0f},
        {"down", -24.0f, 44100.0f, 512, 55.0f},  {"up", 24.0f, 96000.0f, 512, 880.0f},
        // Hs = trunc(Ha r): a fifth moves by 170/256 down and by 95/64 up
        // in the whammy shifter's 64-sample hop.
        {"down", -7.0f, 44100.0f, 64, 146.09f},  {"whammy", 12.0f, 44100.0f, 128, 440.0f},
        {"whammy", -12.0f, 48000.0f, 128, 110.0f}, {"whammy", 7.0f, 44100.0f, 100, 326.56f},
    };
    for (const auto& c : cases) {
        const auto y = shiftSine(c);
        // The second half, past the glide and the latency.
        const size_t from = y.size() / 2;
        EXPECT_NEAR(testsig::peakFrequency(y, c.rate, 40.0f, 1000.0f, 0.5f, from), c.expectedHz, 1.5f)
            << c.engine << " " << c.semitones << " at " << c.rate;
        // Neighbouring bins keep the phases they had when the glide ended, so
        // the level of a steady tone depends on the shift and the note.
        EXPECT_GT(testsig::rms(y, from), 0.02) << c.engine << " " << c.semitones << " at " << c.rate;
    }
}

TEST(PvPitchShift, PrincipalValueMapsIntoMinusPiToPi)
{
    const float pi = 3.14159274f;
    const struct {
        float x, expected;
    } rows[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {3.0f * pi, -pi}, {-3.0f * pi, -pi}, {2.5f * pi, 0.5f * pi},
                {-2.5f * pi, -0.5f * pi}, {7.0f, 7.0f - 2.0f * pi}};
    std::vector<float> values;
    for (const auto& row : rows)
        values.push_back(row.x);
    PvPitchShiftDn::mapping_phase(values.data(), static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(values[i], rows[i].expected, 2e-6f) << rows[i].x;
        EXPECT_GE(values[i], -pi);
        EXPECT_LT(values[i], pi);
    }
}

} // namespace

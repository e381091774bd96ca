/*
 * Checks a tone control that splits a signal into three bands with two crossovers and weights them
 * from a five-row table. setKnobData comes first, setKnob then turns a position into target gains
 * and crossover coefficients, stepGains moves the working gains towards the targets, and process
 * filters with the gains as they stand. Without the table or the steps the gains stay at zero and
 * the output is silent.
 */
#include "Common/shapers/GainKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Rows with distinct values in every column.
const KnobDataTable kTable = {{
    {0.1f, 0.2f, 0.3f, 0.01f, 0.5f},
    {0.4f, 0.5f, 0.6f, 0.02f, 0.6f},
    {0.7f, 0.8f, 0.9f, 0.03f, 0.7f},
    {1.0f, 1.1f, 1.2f, 0.04f, 0.8f},
    {1.3f, 1.4f, 1.5f, 0.05f, 0.9f},
}};

// Despite the name this is a sine around 0.3, so the signal has a constant part as well as
// movement.
std::vector<float> ramp(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = std::sin(0.05f * static_cast<float>(i)) + 0.3f;
    return x;
}

TEST(GainKnob, KnobPositionsOnTheRowsGiveTheRowsExactly)
{
    struct Case {
        float knob;
        size_t row;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.25f, 1}, Case{0.5f, 2}, Case{0.75f, 3}, Case{1.0f, 4}}) {
        SCOPED_TRACE(c.knob);
        GainKnob g;
        g.setKnobData(&kTable);
        g.setKnob(c.knob);
        const auto& r = kTable[c.row];
        EXPECT_EQ(g.targetGains()[0], r[0]);
        EXPECT_EQ(g.targetGains()[1], r[1]);
        EXPECT_EQ(g.targetGains()[2], r[2]);
        EXPECT_EQ(g.crossover1().b0, r[3]);
        // With a1 = b0 - 1 a one-pole low-pass has gain b0 / (1 + a1) = 1 at DC.
        EXPECT_EQ(g.crossover1().a1, -(1.0f - r[3]));
        EXPECT_EQ(g.crossover2().b0, r[4]);
    }
}

TEST(GainKnob, BetweenRowsEveryColumnIsInterpolatedIncludingTheCoefficients)
{
    GainKnob g;
    g.setKnobData(&kTable);
    // 0.375 * 4 = 1.5 is halfway between rows 1 and 2, so the first gain is (0.4 + 0.7) / 2 =
    // 0.55.
    g.setKnob(0.375f);
    EXPECT_FLOAT_EQ(g.targetGains()[0], 0.55f);
    EXPECT_FLOAT_EQ(g.targetGains()[2], 0.75f);
    EXPECT_FLOAT_EQ(g.crossover1().b0, 0.025f);
    EXPECT_FLOAT_EQ(g.crossover2().b0, 0.65f);
}

TEST(GainKnob, TheTopOfTheKnobReadsNoRowPastTheFifth)
{
    // A sixth row of NaN right after the table: reading it would spoil the result.
    struct Padded {
        KnobDataTable table;
        std::array<float, 5> sixth;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Padded padded{kTable, {nan, nan, nan, nan, nan}};
    GainKnob g;
    g.setKnobData(&padded.table);
    // The position is 4 with a fraction of 0, and 0 * NaN is still NaN, so even a read with no
    // weight would show.
    g.setKnob(1.0f);
    EXPECT_EQ(g.targetGains()[0], 1.3f);
    EXPECT_EQ(g.crossover2().b0, 0.9f);
    // Knobs past the ends are held to them.
    g.setKnob(7.0f);
    EXPECT_EQ(g.targetGains()[2], 1.5f);
    // NaN falls to the first row, not to the last.
    g.setKnob(nan);
    EXPECT_EQ(g.targetGains()[2], 0.3f);
}

TEST(GainKnob, WithoutATableTheLookupChangesNothing)
{
    GainKnob g;
    g.setKnob(0.5f);
    EXPECT_EQ(g.targetGains()[0], 0.0f);
    std::vector<float> x = ramp(64), y(64);
    g.stepGains();
    g.process(x.data(), y.data(), 64);
    for (float v : y)
        EXPECT_EQ(v, 0.0f);
}

TEST(GainKnob, UnitGainsPassTheSignalOnceTheGlideHasSettled)
{
    KnobDataTable unit{};
    for (auto& row : unit)
        row = {1.0f, 1.0f, 1.0f, 0.3f, 0.02f};
    GainKnob g;
    g.setKnobData(&unit);
    g.setKnob(0.6f);
    // The first block sits at 2.809298 % of the way.
    g.stepGains();
    EXPECT_FLOAT_EQ(g.gains()[0], 0.02809298f);
    for (int b = 0; b < 1000; ++b)
        g.stepGains();
    const auto x = ramp(256);
    std::vector<float> y(256);
    // With equal gains the bands must add back up to the input, so the split may lose nothing.
    g.process(x.data(), y.data(), 256);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], x[i], 1e-5f);
}

TEST(GainKnob, InPlaceAndAcrossBlockLengthsMatchesOneSeparateRun)
{
    GainKnob a, b;
    for (GainKnob* g : {&a, &b}) {
        g->setKnobData(&kTable);
        g->setKnob(0.6f);
        g->stepGains();
    }
    const auto x = ramp(300);
    std::vector<float> separate(300);
    a.process(x.data(), separate.data(), 300);
    auto inPlace = x;
    // Filter state has to carry over between calls and the gains must stand still within process,
    // or 100 + 200 samples would differ from 300.
    b.process(inPlace.data(), inPlace.data(), 100);
    b.process(inPlace.data() + 100, inPlace.data() + 100, 200);
    EXPECT_EQ(inPlace, separate);
}

TEST(GainKnob, AConstantInputSettlesAtTheLowGain)
{
    GainKnob g;
    g.setKnobData(&kTable);
    g.setKnob(0.0f);
    for (int b = 0; b < 2000; ++b)
        g.stepGains();
    std::vector<float> x(20000, 1.0f), y(20000);
    // The slower crossover in this row has its pole at 0.99, so 20000 samples leave no trace of
    // the start.
    g.process(x.data(), y.data(), 20000);
    EXPECT_NEAR(y.back(), 0.1f, 1e-5f);
}

} // namespace

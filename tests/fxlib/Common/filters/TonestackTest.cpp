/*
 * Tests a tone control that reads three band gains and two filter corners from a 5 by 5 by 5 grid
 * of knob positions for each type. The table nodes are checked directly, and then the stack is
 * driven by choosing a type, setting the knobs and reading the resulting gains and filter
 * coefficients. The order matters, because a new type shows in the gains only after the next
 * setKnobs. The sample rate is a global shared by the tests.
 */
#include "Common/filters/Tonestack.h"
#include "Common/filters/TonestackTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Coefficient of a one-pole low-pass with its corner at hz. For 604 Hz at 44100 Hz it is 1 -
// exp(-0.08606), about 0.0825.
float coefficient(double hz, double rate)
{
    return static_cast<float>(1.0 - std::exp(-2.0 * M_PI * hz / rate));
}

// Treble varies fastest and bass slowest, so node (2, 2, 2) is entry 50 + 10 + 2 = 62 and the last
// node, (4, 4, 4), is entry 124. Each index must stay within 0 to 4, or it runs into a
// neighbouring row.
const TonestackNode& node(int type, int b, int m, int t)
{
    return (*tonestackTypes[static_cast<size_t>(type)].grid)[static_cast<size_t>(25 * b + 5 * m + t)];
}

class PassiveTonestack : public ::testing::Test {
protected:
    // The expected coefficients assume 44.1 kHz. The rate is set again afterwards because it
    // outlives the test.
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(PassiveTonestack, ANewStackIsTheJcm800WithEveryKnobAtZero)
{
    Tonestack t;
    EXPECT_EQ(t.type(), 1);
    EXPECT_STREQ(t.getName(), "JCM800");
    EXPECT_FLOAT_EQ(t.lowGain(), 0.401063f);
    EXPECT_EQ(t.midGain(), 0.0f);
    EXPECT_EQ(t.highGain(), 0.0f);
    EXPECT_NEAR(t.filterA().b0, coefficient(604, 44100), 2e-7);
    EXPECT_NEAR(t.filterB().b0, coefficient(2856, 44100), 2e-7);
}

TEST_F(PassiveTonestack, TheDiagonalNodesOfEveryTypeAreTheGivenOnes)
{
    struct Row {
        int type;
        float low, mid, high;
        int fA, fB;
        int at; // node 0, 2 or 4 on all three axes
    };
    const Row rows[] = {
        {0, 0.123689f, 0.019689f, 0.0f, 346, 2678, 0},       {0, 0.792981f, 0.140981f, 0.812981f, 60, 2236, 4},
        {1, 0.763561f, 0.219561f, 0.651561f, 200, 1800, 2},  {2, 0.341241f, 0.089241f, 0.209241f, 206, 1484, 2},
        {3, 0.137196f, 0.517196f, 0.005f, 732, 776, 0},      {4, 0.396261f, 0.0f, 1.29226f, 100, 4900, 4},
        {5, 0.320605f, 0.068605f, 0.060605f, 76, 1904, 2},   {6, 0.379933f, 0.064f, 0.823933f, 84, 2668, 4},
        {7, 0.135049f, 0.007049f, 0.002f, 324, 1776, 0},     {8, 0.452f, 0.14f, 0.99999f, 292, 1288, 4},
        {9, 0.1809315f, 0.2209319f, 0.2489322f, 320, 1600, 2}, {10, 0.588f, 0.044f, 0.352f, 136, 1984, 2},
        {11, 0.006f, 0.044f, 0.156f, 392, 2788, 0},          {12, 0.408f, 0.132f, 0.99999f, 100, 808, 4},
        {13, 0.036f, 0.044f, 0.176f, 404, 1260, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        // Gains and corners are compared exactly, since they are stored table values with no
        // interpolation in between.
        const TonestackNode& n = node(r.type, r.at, r.at, r.at);
        EXPECT_EQ(n.low, r.low);
        EXPECT_EQ(n.mid, r.mid);
        EXPECT_EQ(n.high, r.high);
        EXPECT_EQ(n.cornerA, r.fA);
        EXPECT_EQ(n.cornerB, r.fB);
    }
    // Two of the Sansamp grid's given nodes.
    EXPECT_EQ(node(9, 0, 3, 4).low, 0.04800048f);
    EXPECT_EQ(node(9, 0, 3, 4).cornerB, 195);
    EXPECT_EQ(node(9, 4, 1, 3).high, 0.4177588f);
    EXPECT_EQ(node(9, 4, 1, 3).cornerA, 116);
}

TEST_F(PassiveTonestack, EveryNodeOfEveryGridKeepsTheGridsRules)
{
    for (int type = 0; type < Tonestack::kNumTypes; ++type) {
        for (int b = 0; b < 5; ++b)
            for (int m = 0; m < 5; ++m)
                for (int t = 0; t < 5; ++t) {
                    const TonestackNode& n = node(type, b, m, t);
                    for (float g : {n.low, n.mid, n.high}) {
                        EXPECT_GE(g, 0.0f);
                        EXPECT_LE(g, 2.0f);
                    }
                    for (int f : {n.cornerA, n.cornerB}) {
                        EXPECT_GE(f, 25);
                        EXPECT_LE(f, 6400);
                    }
                    // Type 5 ignores the bass knob, type 9 the mid knob.
                    if (type == 5) {
                        // The node with the same mid and treble but bass 0 serves as the
                        // reference, so equal values along the axis prove that the knob has no
                        // effect on this gain.
                        EXPECT_EQ(n.low, node(5, 0, m, t).low);
                    }
                    if (type == 9) {
                        EXPECT_EQ(n.cornerB, node(9, b, 0, t).cornerB);
                    }
                }
    }
}

TEST_F(PassiveTonestack, KnobsInterpolateTheCoefficientsNotTheCorners)
{
    Tonestack t;
    t.setType(9);
    // Bass and treble 0.5 give node (2, 2, 2) whatever the mid.
    for (float mid : {0.0f, 0.3f, 1.0f}) {
        t.setKnobs(0.5f, mid, 0.5f);
        EXPECT_EQ(t.lowGain(), 0.1809315f);
        EXPECT_EQ(t.highGain(), 0.2489322f);
    }
    // Bass 0.125, treble 0: halfway between bass nodes 0 and 1.
    t.setKnobs(0.125f, 0.0f, 0.0f);
    // A knob spans four intervals, so 0.125 * 4 = 0.5 lies midway between nodes 0 and 1, giving a
    // gain of about 0.03513.
    EXPECT_FLOAT_EQ(t.lowGain(), (0.02438544f + 0.04586972f) / 2.0f);
    // The two corners are 128 and 108 Hz. Interpolating them to 118 Hz first would give a
    // coefficient about 1e-6 higher, ten times the tolerance, so this tells the two methods apart.
    EXPECT_NEAR(t.filterA().b0, (coefficient(128, 44100) + coefficient(108, 44100)) / 2.0f, 1e-7f);
    // A knob at 1 gives node 4.
    t.setKnobs(1.0f, 0.0f, 1.0f);
    EXPECT_EQ(t.lowGain(), 0.5210255f);
    EXPECT_EQ(t.highGain(), 0.8250285f);
}

TEST_F(PassiveTonestack, ATypeTakesEffectWithTheNextKnobsAndRatesWithoutAGridKeepTheirs)
{
    Tonestack t;
    t.setType(9);
    EXPECT_FLOAT_EQ(t.lowGain(), 0.401063f); // still the JCM800's
    t.setKnobs(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.lowGain(), 0.02438544f);
    // No type 14, no type 10 at 22.05 kHz: the grid in use stays.
    t.setType(14);
    t.setType(10, 22050.0f);
    // The knobs are applied again because a wrongly accepted type would stay hidden in the gains
    // until this call.
    t.setKnobs(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.type(), 9);
    EXPECT_EQ(t.lowGain(), 0.02438544f);
    // At 22.05 kHz type 8 is type 7's grid, at that rate's coefficients.
    Tonestack a, b;
    a.setType(8, 22050.0f);
    b.setType(7, 22050.0f);
    a.setKnobs(0.3f, 0.6f, 0.9f);
    b.setKnobs(0.3f, 0.6f, 0.9f);
    EXPECT_STREQ(a.getName(), "AD30");
    EXPECT_EQ(a.lowGain(), b.lowGain());
    EXPECT_EQ(a.filterB().b0, b.filterB().b0);
    EXPECT_EQ(a.tableRate(), 22050.0f);
    // 192 kHz takes the nearest table rate's grid.
    Tonestack high;
    high.setType(9, 192000.0f);
    EXPECT_EQ(high.tableRate(), 96000.0f);
}

TEST_F(PassiveTonestack, AConstantInputSettlesAtTheLowGain)
{
    Tonestack t;
    t.setType(9);
    t.setKnobs(0.6f, 0.5f, 0.6f);
    // One second is far longer than the filters need to settle: even a 25 Hz corner, the lowest
    // the grids allow, has a time constant of about 6.4 ms. After that a constant passes through
    // the low band alone.
    std::vector<float> x(44100, 1.0f);
    t.process(x.data(), x.data(), 44100);
    EXPECT_NEAR(x.back(), t.lowGain(), 1e-5f);
}

} // namespace

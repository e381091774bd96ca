/*
 * Checks the gain a knob position yields under each taper type, and how process() glides to it.
 * setKnob() computes targetGain from the type set at that moment, so setType() has to come first.
 */
#include "Common/Taper.h"

#include <gtest/gtest.h>

namespace {

TEST(Taper, LawsGiveTheirDocumentedGains)
{
    struct Row {
        int type;
        float atHalf, atFull;
    };
    // Types 0, 2 and 3 share one curve, and the unlisted type -7 falls back to it too.
    const Row rows[] = {{1, 0.0940f, 0.9743f}, {4, 0.8988f, 0.9998f}, {5, 0.7029f, 1.0009f},
                        {0, 0.2962f, 0.9988f}, {2, 0.2962f, 0.9988f}, {3, 0.2962f, 0.9988f}, {-7, 0.2962f, 0.9988f}};
    for (const Row& r : rows) {
        Taper t;
        t.setType(r.type);
        t.setKnob(0.5f);
        EXPECT_NEAR(t.targetGain, r.atHalf, 5e-5) << r.type;
        t.setKnob(1.0f);
        EXPECT_NEAR(t.targetGain, r.atFull, 5e-5) << r.type;
        t.setKnob(0.0f);
        EXPECT_EQ(t.targetGain, 0.0f);
        // Summed from the top, the curve is the same but for rounding.
        EXPECT_NEAR(Taper::lawFromTop(r.type, 0.5f), r.atHalf, 5e-5) << r.type;
        EXPECT_NEAR(Taper::lawFromTop(r.type, 1.0f), r.atFull, 5e-5) << r.type;
    }
}

TEST(Taper, GlidesFromZeroTowardTheTarget)
{
    Taper t;
    t.setType(1);
    t.setKnob(1.0f);
    const float unit = 1.0f;
    float y = 0.0f;
    t.process(&unit, &y, 1);
    // With a unit input the output is the gain itself: the first sample covers 0.002 of the way,
    // about 0.00195 of 0.9743.
    EXPECT_FLOAT_EQ(y, 0.002f * t.targetGain);
    for (int i = 0; i < 20000; ++i)
        t.process(&unit, &y, 1);
    EXPECT_NEAR(y, 0.9743f, 1e-4);
}

TEST(Taper, NewTypeWaitsForTheNextKnob)
{
    Taper t;
    t.setKnob(0.5f);
    const float before = t.targetGain;
    t.setType(4);
    EXPECT_EQ(t.targetGain, before);
    t.setKnob(0.5f);
    EXPECT_NEAR(t.targetGain, 0.8988f, 5e-5);
}

} // namespace

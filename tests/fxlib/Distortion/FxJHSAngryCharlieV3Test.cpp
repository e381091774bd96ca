/*
 * Checks the gain voicing, the interacting tone bands and the volume law of this overdrive. The
 * voicing is a two-step lookup: gainPosition bends the knob, then gainVoicing reads a piecewise
 * linear curve at that position. toneDesigns takes all three tone knobs at once, because each
 * band's filter can depend on the others. These are static functions, so only the volume test
 * needs a pedal.
 */
#include "Distortion/FxJHSAngryCharlieV3.h"
#include "fxlib/Distortion/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using AC = FxJHSAngryCharlieV3;

TEST(AngryCharlie, TheGainVoicingAtItsEnds)
{
    EXPECT_EQ(AC::gainPosition(0.0f), 0.0f);
    // The bent knob goes slightly past 1, so the voicing curves are read beyond their last point
    // and must extend, not clamp.
    EXPECT_NEAR(AC::gainPosition(1.0f), 1.00042f, 1e-5f);
    EXPECT_EQ(AC::gainVoicing(AC::kGainPeakDb, 0.0f), 0.0f);
    EXPECT_EQ(AC::gainVoicing(AC::kHighShelf4000Db, 0.0f), -18.0f);
    // Past the last point the last segment goes on: a little over 56 dB.
    const float top = AC::gainVoicing(AC::kGainPeakDb, AC::gainPosition(1.0f));
    EXPECT_GT(top, 56.0f);
    // The last segment climbs 65 dB per unit, so the overshoot of 0.00042 adds about 0.027 dB to
    // 56.
    EXPECT_NEAR(top, 56.0f + 65.0f * 0.00042f, 0.002f);
    EXPECT_FLOAT_EQ(AC::KnobValueMapping(0.6f), 0.58666667f);
}

TEST(AngryCharlie, ToneBandsBendWithTheOtherKnobs)
{
    struct Row {
        float bass, mid, treble;
        AC::Design b, m, t;
    };
    // Where a value is written as a sum, the first number is the band's own setting and the second
    // the shift from the other knobs: with all knobs at 0 the bass peak is -13 + 2 = -11 dB.
    const Row rows[] = {
        {0.5f, 0.5f, 0.5f, {-0.5f, 30, 0.33f}, {0, 620, 0.23f}, {0, 1500, 2}},
        {0.0f, 0.0f, 0.0f, {-13 + 2, 30, 0.3f - 0.15f}, {-13 + 3.5f, 620 + 200, 0.3f}, {-10, 4000, 2}},
        {1.0f, 1.0f, 1.0f, {11.0f, 40.0f, 0.2f}, {10.0f - 3.0f, 700, 0.3f}, {8.0f, 3200, 2}},
    };
    for (const Row& r : rows) {
        // Adds the three knob positions to every failure message in this pass, since the checks
        // themselves do not name the row.
        SCOPED_TRACE(::testing::Message() << r.bass << " " << r.mid << " " << r.treble);
        const AC::ToneDesigns d = AC::toneDesigns(r.bass, r.mid, r.treble);
        EXPECT_NEAR(d.bass.gainDb, r.b.gainDb, 1e-5f);
        EXPECT_NEAR(d.bass.hz, r.b.hz, 1e-4f);
        EXPECT_NEAR(d.bass.q, r.b.q, 1e-6f);
        EXPECT_NEAR(d.mid.gainDb, r.m.gainDb, 1e-5f);
        EXPECT_NEAR(d.mid.hz, r.m.hz, 1e-4f);
        EXPECT_NEAR(d.mid.q, r.m.q, 1e-6f);
        EXPECT_NEAR(d.treble.gainDb, r.t.gainDb, 1e-5f);
        EXPECT_NEAR(d.treble.hz, r.t.hz, 1e-3f);
    }
    // The mid peak jumps from 0 to about +1 dB just above the middle.
    EXPECT_EQ(AC::toneDesigns(0.5f, 0.5f, 0.5f).mid.gainDb, 0.0f);
    // The jump is part of the voicing: smoothing the law around 0.5 would break this pair of
    // checks.
    EXPECT_NEAR(AC::toneDesigns(0.5f, 0.5001f, 0.5f).mid.gainDb, 1.0f, 0.01f);
    // Bass and mid at 1 with the treble below 0.75 lower both peaks by 1 dB.
    const AC::ToneDesigns high = AC::toneDesigns(1.0f, 1.0f, 0.7f);
    const AC::ToneDesigns trebleUp = AC::toneDesigns(1.0f, 1.0f, 0.75f);
    // 0.75 itself already counts as treble up, so the bass peak gets its 1 dB back exactly there.
    EXPECT_NEAR(trebleUp.bass.gainDb - high.bass.gainDb, 1.0f, 1e-5f);
}

TEST(AngryCharlie, VolumeLawAndDefaults)
{
    auto fx = drivetest::make<AC>();
    EXPECT_NEAR(fx->levelTarget(), 1.0f, 1e-6f);
    fx->setParameter(AC::kVolume, 1.0f);
    EXPECT_NEAR(fx->levelTarget(), 2.8183829f, 1e-5f); // +9 dB
    EXPECT_EQ(fx->getParameterText(AC::kMid), L"6.0");
}

} // namespace

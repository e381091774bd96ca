/*
 * Checks a lookup that turns a knob position and a tempo into a note name and a delay in seconds.
 * The knob x picks row int(13 x) of fourteen, and the time is that row's fraction of a whole note,
 * which lasts 240 / BPM seconds.
 */
#include "Common/tempo/DelayBPM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DelayBPM, RowsGiveTheirNamesAndFractionsOfAWholeNote)
{
    struct Row {
        const wchar_t* name;
        float factor;
    };
    const Row rows[] = {{L"1/32", 0.03125f}, {L"1/16", 0.0625f},  {L"1/16t", 0.041666668f}, {L"1/16d", 0.09375f},
                        {L"1/8", 0.125f},    {L"1/8t", 0.083333336f}, {L"1/8d", 0.1875f},  {L"1/4", 0.25f},
                        {L"1/4t", 0.16666667f}, {L"1/4d", 0.375f}, {L"1/2", 0.5f},          {L"1/2t", 0.33333334f},
                        {L"1/2d", 0.75f},    {L"1/1", 1.0f}};
    for (int i = 0; i < 14; ++i) {
        // Half a row above the edge, so rounding cannot land in a neighbouring row. The last knob
        // is 13.5 / 13, past full travel, and is held to the last row.
        const float knob = (static_cast<float>(i) + 0.5f) / 13.0f;
        EXPECT_EQ(DelayBPM::getBPMName(knob), rows[i].name) << i;
        // At 60 BPM a whole note lasts four seconds.
        EXPECT_FLOAT_EQ(DelayBPM::getBPMTime(knob, 60.0f), 4.0f * rows[i].factor) << i;
    }
}

TEST(DelayBPM, DocumentedKnobsAndTempi)
{
    DelayBPM notes;
    EXPECT_FLOAT_EQ(notes.getBPMTime(0.0f, 120.0f), 0.0625f);
    EXPECT_EQ(notes.getBPMName(0.0f), L"1/32");
    // Row 2 is 1/24 of a whole note that lasts 2 seconds here.
    EXPECT_FLOAT_EQ(notes.getBPMTime(2.0f / 13.0f, 120.0f), 1.0f / 12.0f);
    EXPECT_EQ(notes.getBPMName(2.0f / 13.0f), L"1/16t");
    EXPECT_FLOAT_EQ(notes.getBPMTime(7.0f / 13.0f, 120.0f), 0.5f);
    EXPECT_FLOAT_EQ(notes.getBPMTime(1.0f, 120.0f), 2.0f);
    EXPECT_EQ(notes.getBPMName(0.5f), L"1/8d");
    EXPECT_EQ(notes.getBPMName(0.999f), L"1/2d");
    EXPECT_EQ(notes.getBPMName(1.0f), L"1/1");
}

TEST(DelayBPM, KnobsOutsideTheTravelTakeTheNearestEnd)
{
    EXPECT_EQ(DelayBPM::getBPMName(-0.5f), L"1/32");
    EXPECT_EQ(DelayBPM::getBPMName(1.7f), L"1/1");
    // NaN compares false with both ends of the range, yet it must still select a row, the first.
    EXPECT_EQ(DelayBPM::getBPMName(std::numeric_limits<float>::quiet_NaN()), L"1/32");
    EXPECT_FLOAT_EQ(DelayBPM::getBPMTime(40.0f, 120.0f), 2.0f);
}

} // namespace

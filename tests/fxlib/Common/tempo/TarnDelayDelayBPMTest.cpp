/*
 * Checks a sixteen-row tempo table in which a knob selects a note length and the delay is that
 * row's fraction of a whole note of 240 / BPM seconds. Knobs outside the travel are held to the
 * end rows.
 */
#include "Common/tempo/TarnDelayDelayBPM.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TarnDelayDelayBPM, SixteenRowsOfNoteNamesAndWholeNoteFactors)
{
    const struct {
        const wchar_t* name;
        float factor;
    } rows[] = {{L"1/32", 0.03125f},    {L"1/32t", 1.0f / 48.0f}, {L"1/32d", 0.046875f}, {L"1/16", 0.0625f},
                {L"1/16t", 1.0f / 24.0f}, {L"1/16d", 0.09375f},    {L"1/8", 0.125f},       {L"1/8t", 1.0f / 12.0f},
                {L"1/8d", 0.1875f},     {L"1/4", 0.25f},           {L"1/4t", 1.0f / 6.0f}, {L"1/4d", 0.375f},
                {L"1/2", 0.5f},         {L"1/2t", 1.0f / 3.0f},    {L"1/2d", 0.75f},       {L"1/1", 1.0f}};
    for (int row = 0; row < 16; ++row) {
        // Row int(15 x) of a knob position x.
        const float x = static_cast<float>(row) / 15.0f;
        // Here x sits right on the lower edge of its row, so a product 15 x rounded just below the
        // whole number would truncate to the row before.
        EXPECT_EQ(TarnDelayDelayBPM::getBPMName(x), rows[row].name) << row;
        EXPECT_FLOAT_EQ(TarnDelayDelayBPM::getBPMTime(x, 60.0f), 4.0f * rows[row].factor) << row;
    }
    EXPECT_FLOAT_EQ(TarnDelayDelayBPM::getBPMTime(1.0f, 120.0f), 2.0f);
}

TEST(TarnDelayDelayBPM, PositionsOffTheKnobTakeTheNearestRow)
{
    // Unchecked, -0.1 would read row -1 (before the table).
    EXPECT_EQ(TarnDelayDelayBPM::getBPMName(-0.1f), L"1/32");
    // Unclamped, 15 * 1.5 would truncate to row 22, while the last row is 15.
    EXPECT_EQ(TarnDelayDelayBPM::getBPMName(1.5f), L"1/1");
    EXPECT_EQ(TarnDelayDelayBPM::getBPMName(std::numeric_limits<float>::quiet_NaN()), L"1/32");
}

} // namespace

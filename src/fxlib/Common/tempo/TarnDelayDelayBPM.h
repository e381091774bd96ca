#pragma once

#include "Common/LibCommon.h"
#include "Common/tempo/NoteValues.h"

#include <array>
#include <string>

// Note values of the drum echo's tempo mode: 16 rows from "1/32" to "1/1",
// each plain value followed by its triplet and dotted variants. A knob
// position x picks row int(15 x), held to the table (a position below 0
// takes the first row, above 1 the last).
class TarnDelayDelayBPM : public LibCommon {
public:
    using Row = NoteValue;
    static constexpr int kRows = static_cast<int>(kNoteValues.size());

    TarnDelayDelayBPM() = default;

    // 60 / bpm x 4 x the row's factor: seconds of the note at the tempo.
    static float getBPMTime(float x, float bpm);
    static std::wstring getBPMName(float x);
    static int rowIndex(float x);

    static const std::array<Row, kRows> s_TarnDelayDelayBPMDatabase;
};

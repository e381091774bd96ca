/*
 * Maps a knob position to a row of a shortened note table, then to that row's name or its length
 * in seconds. Knob 0.5 gives int(6.5) = 6, "1/8d", which lasts 0.375 s at 120 bpm.
 */
#include "Common/tempo/DelayBPM.h"

#include "Common/StringFormat.h"
#include "Common/tempo/NoteValues.h"

#include <array>

namespace {

// The note values without the 1/32 triplet and dotted ones.
constexpr std::array<NoteValue, DelayBPM::noteCount> kNotes = [] {
    std::array<NoteValue, DelayBPM::noteCount> notes{};
    // Row 0 stays "1/32"; from row 1 the source index is shifted by 2, so row 1 is "1/16" and row
    // 13 is "1/1".
    notes[0] = kNoteValues[0];
    for (std::size_t i = 1; i < notes.size(); ++i)
        notes[i] = kNoteValues[i + 2];
    return notes;
}();

} // namespace

int DelayBPM::noteIndex(float knob)
{
    return noteRow(knob, noteCount);
}

float DelayBPM::getBPMTime(float knob, float bpm)
{
    return noteSeconds(kNotes[static_cast<size_t>(noteIndex(knob))], bpm);
}

std::wstring DelayBPM::getBPMName(float knob)
{
    return kNotes[static_cast<size_t>(noteIndex(knob))].name;
}

std::wstring DelayBPM::millisecondsText(float ms)
{
    return wstringWithFormat(L"%1.0fms", ms);
}

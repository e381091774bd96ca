#pragma once

#include "Common/ParamBounds.h"

#include <array>
#include <cstddef>

// A note value of the tempo tables: its name and its length as a fraction of
// a whole note.
struct NoteValue {
    const wchar_t* name;
    float factor;
};

// Every note value from "1/32" to "1/1", each plain value followed by its
// triplet (two thirds) and dotted (one and a half times) variants, so the
// factors are not monotonic. The tempo tables are this list or a part of it.
inline constexpr std::array<NoteValue, 16> kNoteValues = {{
    {L"1/32", 0.03125f},
    {L"1/32t", 1.0f / 48.0f},
    {L"1/32d", 0.046875f},
    {L"1/16", 0.0625f},
    {L"1/16t", 1.0f / 24.0f},
    {L"1/16d", 0.09375f},
    {L"1/8", 0.125f},
    {L"1/8t", 1.0f / 12.0f},
    {L"1/8d", 0.1875f},
    {L"1/4", 0.25f},
    {L"1/4t", 1.0f / 6.0f},
    {L"1/4d", 0.375f},
    {L"1/2", 0.5f},
    {L"1/2t", 1.0f / 3.0f},
    {L"1/2d", 0.75f},
    {L"1/1", 1.0f},
}};

// Row int(x (rows - 1)) of a table of a knob's rows, the product taken in
// single precision; a position below 0 (or NaN) takes the first row, above 1
// the last. Unchecked, a position below 0 would read before the table.
inline int noteRow(float x, int rows)
{
    return boundedIndex(static_cast<double>(x * static_cast<float>(rows - 1)), 0, rows - 1);
}

// Seconds of a note at a tempo: a whole note is four beats.
inline float noteSeconds(const NoteValue& note, float bpm)
{
    return 60.0f / bpm * 4.0f * note.factor;
}

/*
 * Fills a fixed table of note rows once and hands the same read-only instance to each caller.
 */
#include "Common/pitch/NoteTable440.h"

#include <cmath>
#include <cstring>

namespace {

NoteTable build()
{
    static const char* const names[12] = {"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"};
    NoteTable table{};
    for (int n = 0; n < kNoteTableRows; ++n) {
        NoteRow& row = table[static_cast<size_t>(n)];
        row.pitchClass = (n + 11) % 12;
        row.frequencyHz = static_cast<float>(440.0 * std::pow(2.0, (n - 34) / 12.0));
        // All eight bytes start at zero, so the one after the octave digit ends the string.
        row.name.fill('\0');
        std::memset(row.name.data(), ' ', 6);
        const char* name = names[row.pitchClass];
        std::memcpy(row.name.data(), name, std::strlen(name));
        // Row 34 gives 45 / 12 + 1 = 4, and 45 % 12 = 9 picks "A".
        row.name[6] = static_cast<char>('0' + (n + 11) / 12 + 1);
    }
    return table;
}

// Its initialiser builds the table at load, off the audio thread.
[[maybe_unused]] const NoteTable& builtAtLoad = NoteTable_440();

} // namespace

const NoteTable& NoteTable_440()
{
    static const NoteTable table = build();
    return table;
}

#pragma once

#include <array>

// One equal-tempered note: its name padded with blanks to six characters and
// followed by the octave digit ("B     1", "C#/Db 2", "A     4"), its
// frequency in Hz and its pitch class (C = 0).
struct NoteRow {
    std::array<char, 8> name;
    float frequencyHz;
    int pitchClass;
};

// 61 notes from B1 (61.7354 Hz) to B6 (1975.5332 Hz): row n is n - 34
// semitones from A4 = 440 Hz, frequency 440 * 2^((n - 34) / 12), pitch class
// (n + 11) mod 12, octave (n + 11) / 12 + 1. Built once when the library
// loads; read by the pitch detectors and the harmonizer.
inline constexpr int kNoteTableRows = 61;
using NoteTable = std::array<NoteRow, kNoteTableRows>;
const NoteTable& NoteTable_440();

#pragma once

#include <array>
#include <string>

// One musical key: row 2 x root + mode of the table.
struct ScaleType {
    int id;
    std::wstring name;
    int root; // semitones above C
    int mode; // 0 major, 1 minor
};

// The 24 keys the delay harmonizer offers, built once at program start.
extern const std::array<ScaleType, 24> s_ScaleTypeDatabase;

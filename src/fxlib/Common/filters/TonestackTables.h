#pragma once

#include <array>

// One node of a tone-stack grid: the three band gains and the corners of the
// two crossover low-passes in hertz (the same at every rate).
struct TonestackNode {
    float low, mid, high;
    int cornerA, cornerB;
};

// 125 nodes, node (bass b, mid m, treble t) at 25 b + 5 m + t; node number n
// stands for the knob value n / 4.
using TonestackGrid = std::array<TonestackNode, 125>;

struct TonestackEntry {
    const char* name;
    const TonestackGrid* grid;
};

// The 14 amplifier types, by type number (see TonestackTables.cpp for what is
// given and what is authored).
extern const std::array<TonestackEntry, 14> tonestackTypes;

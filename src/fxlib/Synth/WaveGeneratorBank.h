#pragma once

#include "Synth/WaveGenerator.h"

#include <array>

// Renders many WaveGenerators at once into one weighted sum, the periodic
// shapes (Triangle, Square, Rounded Square, Saw Up, Saw Down) in vector
// lanes across generators through the dispatch layer. Every generator gives
// and keeps exactly what its own getVector would (the lanes do its float
// operations in its order); the other shapes run through getVector itself.
//
// The sum has a fixed order on every instruction set: generator g goes to
// column g mod 16 of a sixteen-column row per sample, the columns collect
// their generators in order, and the row is added up as a tree, the columns
// c and c + 8, then c and c + 4, then (0 + 2) + (1 + 3).
class WaveGeneratorBank {
public:
    static constexpr int kColumns = 16;
    static constexpr int kChunk = 256;

    // out[j] = the sum over the count generators of gains[g] times
    // generator g's value j, for n samples; each generator advances n
    // samples. Allocates nothing.
    void render(WaveGenerator* const* generators, const float* gains, int count, float* out, int n);

private:
    void renderChunk(WaveGenerator* const* generators, const float* gains, int count, float* out, int n);

    std::array<float, kChunk * kColumns> partial_{};
    std::array<float, kChunk> scratch_{};
};

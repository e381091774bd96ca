// Reverbs at the settings their speed goals name beyond their defaults
// (stereo, 48 kHz, 128-sample blocks, AVX2). Goals, real-time factor "rtf":
// "AmbientReverb" 150 at "Plate" (its default "Shimmer", with the
// phase-vocoder shimmer, runs in the table of every effect, goal 50).
#include "StereoGuitarLoop.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void runReverb(benchmark::State& state, const std::string& key, const std::vector<std::pair<int, float>>& settings)
{
    timeKeyOnGuitarLoop(state, key, settings, kRate, kBlock);
}

const bool registered = [] {
    // Type 3: int(10 v); 0 "Plate", 4 "Pherb" (the phaser's sine per sample).
    benchmark::RegisterBenchmark("Reverb/AmbientReverb/Plate",
                                 [](benchmark::State& s) { runReverb(s, "AmbientReverb", {{3, 0.0f}}); });
    benchmark::RegisterBenchmark("Reverb/AmbientReverb/Pherb",
                                 [](benchmark::State& s) { runReverb(s, "AmbientReverb", {{3, 0.45f}}); });
    return true;
}();

} // namespace

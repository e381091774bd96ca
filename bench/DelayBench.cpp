// The delays at the settings their speed goals name (stereo, 48 kHz,
// 128-sample blocks, AVX2; the same loops hold on an AVX2-only machine).
// Goals, real-time factor "rtf": "Delay", "PingPongDelay", "ReverseDelay" at
// least 400; "PitchHazeDelay" 250; "TimeModeler" 200 (18 reads per stereo
// sample); "MegaTapDelay" 250 at 10 taps and 80 at 40; "SpacePiercer" 100
// (two filter designs per sample); "DelayHarmonizer" 20 (four phase-vocoder
// voices); "DelayEchoTape" and "Echoplex" 250 (a read and five one-sample
// filters per head and channel); "VintageEchotape", "MemoryMan", "DelayDM3"
// 300; "PantherCubV2" 200 with its modulation on; "EchorecDelay" 150 (eight
// line ticks per stereo sample). The defaults run in the table of every effect ("Fx/<key>"); the
// rows here are the settings that cost more.
#include "StereoGuitarLoop.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void runDelay(benchmark::State& state, const std::string& key, const std::vector<std::pair<int, float>>& settings)
{
    timeKeyOnGuitarLoop(state, key, settings, kRate, kBlock);
}

const bool registered = [] {
    // Taps 3: int(39 v + 1); panned left to right so both lines sum on both sides.
    benchmark::RegisterBenchmark("Delay/MegaTapDelay/10taps",
                                 [](benchmark::State& s) { runDelay(s, "MegaTapDelay", {{3, 0.25f}, {8, 0.001f}}); });
    benchmark::RegisterBenchmark("Delay/MegaTapDelay/40taps",
                                 [](benchmark::State& s) { runDelay(s, "MegaTapDelay", {{3, 1.0f}, {8, 0.001f}}); });
    // All eight taps on, panned.
    benchmark::RegisterBenchmark("Delay/TimeModeler/8taps", [](benchmark::State& s) {
        std::vector<std::pair<int, float>> taps;
        for (int t = 0; t < 8; ++t) {
            taps.push_back({4 * t, (static_cast<float>(t) + 0.5f) / 8.0f});
            taps.push_back({4 * t + 1, 0.5f});
            taps.push_back({4 * t + 2, static_cast<float>(t) / 7.0f});
            taps.push_back({4 * t + 3, 1.0f});
        }
        runDelay(s, "TimeModeler", taps);
    });
    // Modulation on at either speed: the slow wave or the sine, and the
    // modulation line's read.
    benchmark::RegisterBenchmark("Delay/PantherCubV2/fastModulation",
                                 [](benchmark::State& s) { runDelay(s, "PantherCubV2", {{7, 1.0f}, {8, 1.0f}}); });
    benchmark::RegisterBenchmark("Delay/PantherCubV2/slowModulation",
                                 [](benchmark::State& s) { runDelay(s, "PantherCubV2", {{7, 1.0f}, {8, 0.0f}}); });
    // Every head summed (SWELL), tempo notes.
    benchmark::RegisterBenchmark("Delay/EchorecDelay/swell",
                                 [](benchmark::State& s) { runDelay(s, "EchorecDelay", {{20, 0.002f}, {16, 1.0f}}); });
    // The heaviest glitch order: buffer, filter, delay.
    benchmark::RegisterBenchmark("Delay/SpacePiercer/SpacePiercerMode",
                                 [](benchmark::State& s) { runDelay(s, "SpacePiercer", {{3, 0.007f}}); });
    return true;
}();

} // namespace

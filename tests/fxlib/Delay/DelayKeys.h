#pragma once

// The delay keys with the settings that push them hardest: their longest
// free time, a whole note (at 40 BPM the longest note a host tempo gives)
// and their feedback at the top. Shared by the extremes case (every rate and
// block length, under the sanitizers) and the ten-minute feedback test.
#include "Lib/MultiChannelFx.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace delaykeys {

using Settings = std::vector<std::pair<int, float>>;

struct Key {
    std::string key;
    Settings longestFreeTime;
    Settings wholeNote;
    Settings topFeedback; // empty: the effect has no loop
};

inline const std::vector<Key>& keys()
{
    static const std::vector<Key> all = {
        {"Delay", {{4, 0.0f}, {0, 1.0f}, {1, 1.0f}}, {{4, 1.0f}, {0, 1.0f}, {1, 1.0f}},
         {{4, 0.0f}, {0, 0.0f}, {1, 1.0f}, {2, 1.0f}}},
        // Fixed 4000 ms cycle with every tap at its end; one bar at the tempo.
        // Voice 4 repeats at the whole time; mix 1 for the voices alone.
        {"DelayHarmonizer", {{0, 0.0f}, {1, 1.0f}, {4, 1.0f}}, {{0, 1.0f}, {1, 1.0f}, {4, 1.0f}},
         {{3, 1.0f}, {4, 1.0f}, {1, 0.3f}}},
        {"TimeModeler", {{32, 0.002f}, {33, 4000.0f}, {0, 1.0f}, {3, 1.0f}, {28, 1.0f}, {31, 1.0f}, {34, 1.0f}},
         {{32, 0.0f}, {33, 0.0f}, {0, 1.0f}, {28, 1.0f}, {31, 1.0f}, {34, 1.0f}},
         {{34, 1.0f}, {36, 1.0f}, {39, 0.0f}}},
        {"SpacePiercer", {{8, 1.0f}, {0, 1.0f}, {1, 1.0f}, {3, 0.007f}, {6, 1.0f}},
         {{8, 0.0f}, {0, 1.0f}, {1, 1.0f}, {3, 0.004f}, {6, 1.0f}, {5, 1.0f}},
         {{1, 1.0f}, {6, 1.0f}, {2, 0.5f}, {3, 0.004f}, {9, 1.0f}, {8, 1.0f}, {0, 0.0f}}},
        {"ReverseDelay", {{4, 0.0f}, {3, 1.0f}, {1, 1.0f}}, {{4, 1.0f}, {3, 1.0f}, {1, 1.0f}},
         {{1, 1.0f}, {0, 1.0f}, {2, 1.0f}, {4, 0.0f}, {3, 0.0f}}},
        {"PingPongDelay", {{4, 0.0f}, {0, 1.0f}, {1, 1.0f}, {2, 1.0f}}, {{4, 1.0f}, {0, 1.0f}, {1, 1.0f}, {2, 1.0f}},
         {{4, 0.0f}, {0, 0.0f}, {1, 0.0f}, {2, 1.0f}, {3, 1.0f}}},
        {"MegaTapDelay", {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 0.004f}}, {{1, 0.0f}, {2, 1.0f}, {3, 1.0f}, {4, 0.001f}},
         {}},
        {"PitchHazeDelay", {{10, 0.0f}, {0, 1.0f}, {5, 1.0f}, {7, 1.0f}, {3, 1.0f}},
         {{10, 1.0f}, {0, 1.0f}, {5, 0.0f}, {7, 0.0f}, {3, 1.0f}},
         {{3, 1.0f}, {1, 0.75f}, {10, 0.0f}, {0, 0.0f}}},
        // Synced heads at the top rate: rows 7, 10 and 13, a whole note on head 3.
        {"DelayEchoTape", {{7, 0.0f}, {13, 1.0f}, {11, 1.0f}}, {{7, 1.0f}, {13, 1.0f}, {11, 1.0f}},
         {{11, 1.0f}, {7, 0.0f}, {13, 0.0f}, {0, 1.0f}, {12, 1.0f}}},
        {"Echoplex", {{7, 0.0f}, {3, 1.0f}, {1, 1.0f}}, {{7, 1.0f}, {3, 1.0f}, {1, 1.0f}},
         {{1, 1.0f}, {7, 0.0f}, {3, 0.0f}, {0, 1.0f}, {2, 1.0f}}},
        {"VintageEchotape", {{3, 1.0f}, {0, 1.0f}, {1, 1.0f}}, {{3, 0.0f}, {0, 1.0f}, {1, 1.0f}},
         {{1, 1.0f}, {3, 1.0f}, {0, 0.0f}, {2, 1.0f}}},
        // SWELL: every head repeats at the top swell.
        {"EchorecDelay", {{16, 0.0f}, {18, 1.0f}, {9, 1.0f}, {20, 0.002f}, {19, 1.0f}},
         {{16, 1.0f}, {18, 1.0f}, {9, 1.0f}, {20, 0.002f}, {19, 1.0f}},
         {{9, 1.0f}, {20, 0.002f}, {18, 0.0f}, {8, 1.0f}, {11, 1.0f}}},
        {"MemoryMan", {{6, 0.0f}, {5, 1.0f}, {2, 1.0f}, {4, 1.0f}}, {{6, 1.0f}, {5, 1.0f}, {2, 1.0f}, {4, 1.0f}},
         {{2, 1.0f}, {6, 0.0f}, {5, 0.0f}, {0, 1.0f}, {1, 1.0f}}},
        // Sync gives a beat: at 40 BPM 1.5 s, the longest time it takes.
        {"PantherCubV2", {{6, 0.0f}, {2, 0.0f}, {4, 1.0f}, {7, 1.0f}}, {{6, 1.0f}, {4, 1.0f}, {7, 1.0f}},
         {{4, 1.0f}, {2, 1.0f}, {7, 1.0f}, {8, 1.0f}}},
        {"DelayDM3", {{3, 0.0f}, {0, 1.0f}, {2, 1.0f}}, {{3, 1.0f}, {0, 1.0f}, {2, 1.0f}},
         {{2, 1.0f}, {3, 0.0f}, {0, 0.0f}, {1, 1.0f}}},
    };
    return all;
}

// Test names and failure messages show the key.
inline void PrintTo(const Key& key, std::ostream* os)
{
    *os << key.key;
}

inline void apply(DravikLib::MultiChannelFx& fx, const Settings& settings)
{
    for (const auto& [index, value] : settings)
        fx.setParameter(index, value);
}

} // namespace delaykeys

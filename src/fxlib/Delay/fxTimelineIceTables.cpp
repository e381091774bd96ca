// The eight glitch modes: which processors run in which order and how each
// is set (delay: ms, mix, feedback, rate Hz, depth, shape; buffer: grain ms,
// speed, repeats, rate Hz, shape, speed depth, repeat depth; filter: cutoff
// Hz, peak dB, type, rate Hz, shape, depth; then the mode's gain).
#include "Delay/GlitchProcessors.h"

#include "Common/ParamBounds.h"

#include <array>

namespace glitch {

namespace {

using M = ModeSettings;
constexpr int lowPass = 0, highPass = 1;

const std::array<ModeSettings, kModes> kModeTable = {{
    {L"Bypass", M::kInputCopy, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, {1000, 0, lowPass, 0, 0, 0}, 1.0f},
    {L"Time Cracked",
     M::kDelayBufferFilter,
     {70.0f, 0.57f, 0.1f, 2.6666667f, 0.452f, 3},
     {104.0f, 1.0f, 2, 12.0f, 2, 0.03f, 0.51f},
     {1981.0f, 11.16f, lowPass, 0.6666667f, 4, 0.35f},
     1.52493036f},
    {L"Jumper",
     M::kDelayBufferFilter,
     {70.0f, 1.0f, 0.1f, 6.0f, 0.452f, 3},
     {83.0f, 1.0f, 2, 6.0f, 2, 0.0f, 0.51f},
     {4025.7f, 11.04f, lowPass, 3.0f, 4, 0.51f},
     1.0f},
    {L"Drift",
     M::kBufferDelayFilter,
     {624.0f, 0.465f, 0.21f, 24.0f, 0.8f, 3},
     {331.0f, 2.0f, 3, 1.924f, 2, 0.0f, 1.0f},
     {913.5f, 6.0f, lowPass, 8.0f, 4, 0.37f},
     1.0f},
    {L"Glitchy Jungle",
     M::kBufferDelayFilter,
     {416.0f, 0.84f, 0.43f, 24.0f, 0.78f, 3},
     {25.0f, 2.0f, 3, 1.924f, 2, 0.0f, 1.0f},
     {889.0f, 6.0f, lowPass, 16.0f, 1, 0.37f},
     1.0f},
    {L"Floating Lava",
     M::kBufferDelayFilter,
     {675.0f, 0.5f, 0.6f, 25.0f, 0.18f, 0},
     {11.0f, 0.16f, 8, 24.0f, 1, 0.54f, 0.74f},
     {1708.7f, 8.88f, lowPass, 10.0f, 3, 0.2f},
     0.741310239f},
    {L"The Hive",
     M::kBufferDelayFilter,
     {624.0f, 0.6f, 0.21f, 48.0f, 0.8f, 3},
     {331.0f, 2.0f, 3, 1.924f, 2, 0.0f, 1.0f},
     {913.5f, 6.0f, lowPass, 8.0f, 4, 0.37f},
     1.0f},
    {L"Space Piercer",
     M::kBufferFilterDelay,
     {63.0f, 0.27f, 0.22f, 2.6666667f, 0.0f, 5},
     {126.0f, -1.0f, 4, 2.6666667f, 2, 0.0f, 0.0f},
     {107.8f, 0.0f, highPass, 2.0f, 5, 0.18f},
     1.0f},
}};

} // namespace

const ModeSettings& modeSettings(int mode)
{
    return kModeTable[static_cast<size_t>(boundedIndex(mode, 0, kModes - 1))];
}

} // namespace glitch

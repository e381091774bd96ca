// The keys and scales of the harmonizer delay's key control, and the spread
// factors that move voices 1 and 3 against the even quarters of the echo
// time.
#include "Delay/FxDelayHarmonizer.h"

const std::array<FxDelayHarmonizer::ScaleType, 24> FxDelayHarmonizer::s_ScaleTypeDatabase = {{
    {0, L"C Maj", 0, 0},      {1, L"C Min", 0, 1},      {2, L"C#/Db Maj", 1, 0},  {3, L"C#/Db Min", 1, 1},
    {4, L"D Maj", 2, 0},      {5, L"D Min", 2, 1},      {6, L"D#/Eb Maj", 3, 0},  {7, L"D#/Eb Min", 3, 1},
    {8, L"E Maj", 4, 0},      {9, L"E Min", 4, 1},      {10, L"F Maj", 5, 0},     {11, L"F Min", 5, 1},
    {12, L"F#/Gb Maj", 6, 0}, {13, L"F#/Gb Min", 6, 1}, {14, L"G Maj", 7, 0},     {15, L"G Min", 7, 1},
    {16, L"G#/Ab Maj", 8, 0}, {17, L"G#/Ab Min", 8, 1}, {18, L"A Maj", 9, 0},     {19, L"A Min", 9, 1},
    {20, L"A#/Bb Maj", 10, 0}, {21, L"A#/Bb Min", 10, 1}, {22, L"B Maj", 11, 0}, {23, L"B Min", 11, 1},
}};

const std::array<FxDelayHarmonizer::Spread, 9> FxDelayHarmonizer::s_SpreadTable = {{
    {-1.0f, L"-1"},
    {-0.75f, L"-3/4"},
    {-0.5f, L"-1/2"},
    {-0.25f, L"-1/4"},
    {0.0f, L"+0"},
    {0.25f, L"+1/4"},
    {0.5f, L"+1/2"},
    {0.75f, L"+3/4"},
    {1.0f, L"+1"},
}};

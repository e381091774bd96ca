#include "Amp/FxSpeakerBloom.h"

const std::array<CabProfileRow, 4> kCabProfiles = {{
    // Bloom frequency and resonance; cabinet peak gain, frequency and Q;
    // dynamic bias gain; feedback scale.
    {"vintage_4x12", L"Speaker: Vintage 4x12", {100.0f, 2.0f, 6.0f, 100.0f, 2.5f, -0.6f, 0.2f}},
    {"modern_4x12", L"Speaker: Modern 4x12", {110.0f, 2.2f, 5.0f, 110.0f, 2.2f, -0.5f, 0.15f}},
    {"open_back_2x12", L"Speaker: Open Back 2x12", {120.0f, 1.8f, 4.0f, 120.0f, 1.8f, -0.4f, 0.1f}},
    {"bass_cabinet", L"Speaker: Bass Cabinet", {80.0f, 3.0f, 7.0f, 80.0f, 3.0f, -0.7f, 0.25f}},
}};

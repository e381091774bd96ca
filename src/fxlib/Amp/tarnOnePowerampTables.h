#pragma once

#include "Common/filters/FilterSlot.h"

#include <array>

// A filter of a type's banks: gain (dB), frequency (Hz), q and a FilterKind.
struct PowerTubeFilter {
    float gainDb;
    float freqHz;
    float q;
    int kind;
};

// One power-tube type of the classic power amp: the constant gains and
// filters it gives the tube stages and the multiband unit, and the values it
// writes to the effect's parameters 6 to 26.
struct PowerTubeType {
    static constexpr int kMaxEqBands = 2;
    static constexpr int kMaxPostFilters = 9;
    static constexpr int kNumParameters = 21;

    const wchar_t* name;
    int stageType; // 0 push-pull, 1 single-ended
    float preGainConstDb;
    float postGainConstDb;
    float preGainDb;
    float postGainDb;
    float postHighPassHz;
    bool postHighPassOn;
    float postLowPassHz;
    bool postLowPassOn;
    int numEqBands;
    std::array<PowerTubeFilter, kMaxEqBands> eqBands;
    int numPostFilters;
    std::array<PowerTubeFilter, kMaxPostFilters> postFilters;
    std::array<float, kNumParameters> parameters; // parameters 6 to 26 in order
};

inline constexpr int kNumPowerTubeTypes = 82;
extern const std::array<PowerTubeType, kNumPowerTubeTypes> kPowerTubeTypes;

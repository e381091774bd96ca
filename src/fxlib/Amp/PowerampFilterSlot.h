#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FiltOnePole.h"

// The kinds of filter a slot of the power amp's banks can hold. Stored
// settings are kept as given; a kind outside this list leaves the section as
// it was.
enum PowerampFilterKind : int {
    kPowerampPeaking = 0,
    kPowerampLowShelf = 1,
    kPowerampHighShelf = 2,
    kPowerampLowPass = 3,
    kPowerampHighPass = 4,
};

// One filter of a power-amp bank as a (gain, frequency, q, kind) record.
struct PowerampFilter {
    float gainDb = 0.0f;
    float freqHz = 100.0f;
    float q = 0.7f;
    int kind = kPowerampPeaking;
};

// Designs section for kind at the library rate; returns false (leaving the
// section untouched) for an unknown kind.
inline bool designFilterSlot(FiltBiquad& section, int kind, float gainDb, float freqHz, float q)
{
    switch (kind) {
    case kPowerampPeaking:
        section.setPK(gainDb, freqHz, q);
        return true;
    case kPowerampLowShelf:
        section.setLS(gainDb, freqHz, q);
        return true;
    case kPowerampHighShelf:
        section.setHS(gainDb, freqHz, q);
        return true;
    case kPowerampLowPass:
        section.setLP(gainDb, freqHz, q);
        return true;
    case kPowerampHighPass:
        section.setHP(gainDb, freqHz, q);
        return true;
    default:
        return false;
    }
}

// Forgets the signal history of a section (both its scalar and its vector
// path), keeping its design.
inline void clearFilterState(FiltBiquad& section)
{
    section.clearBuffer();
    for (float& h : section.vectorHistory)
        h = 0.0f;
}

inline void clearFilterState(FiltOnePole& filter)
{
    filter.x1 = 0.0f;
    filter.y1 = 0.0f;
}

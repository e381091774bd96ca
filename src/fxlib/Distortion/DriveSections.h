#pragma once

#include "Common/FilterSlot.h"

#include <span>

// A fixed section of a drive designed at the effect's own rate. A section
// whose frequency the rate cannot carry (at 22.05 and 32 kHz a few lie at or
// above Nyquist) is left out instead of being pulled down to where it would
// cut or boost the top of the band, and instead of sitting on an unstable
// design.
inline void setFixedSection(FilterSlot& slot, int kind, float gainDb, float hz, float q, float rate)
{
    slot.set(gainDb, hz, q, kind, rate);
    slot.on = hz < 0.49f * rate;
}

// The sections in order, in place; those left out pass the block unchanged.
inline void runSections(std::span<FilterSlot> sections, float* block, int n)
{
    for (FilterSlot& s : sections)
        s.run(block, n);
}

inline void clearSections(std::span<FilterSlot> sections)
{
    for (FilterSlot& s : sections)
        s.clearHistory();
}

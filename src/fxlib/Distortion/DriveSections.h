#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FilterSeries.h"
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

// Adds the sections that are on to a series, in order.
inline void addSections(FilterSeries& series, std::span<FilterSlot> sections)
{
    for (FilterSlot& s : sections)
        if (s.on)
            series.add(s.filter);
}

// A DC blocker y = x - x[n-1] + pole y[n-1] held as a first-order section, so
// that it runs in a FilterSeries with the filters around it; it computes the
// floats FiltOnePole::DCBlockProcess does.
inline void setDCBlocker(FiltBiquad& f, float pole)
{
    f.setCoeffs(1.0f, -1.0f, 0.0f, -pole, 0.0f);
}

// The biquads in order over the block in place, run as one series.
inline void runSeries(float* block, int n, std::initializer_list<FiltBiquad*> filters)
{
    FilterSeries series;
    for (FiltBiquad* f : filters)
        series.add(*f);
    series.process(block, block, n);
}

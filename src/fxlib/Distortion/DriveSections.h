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

// A gain that glides toward its target by a fraction of the remaining
// distance every sample. Once a step no longer moves it (float has settled it
// for good until the target changes) the block is a plain multiply, which
// gives the same floats.
struct SampleGlide {
    float value = 0.0f;
    float target = 0.0f;

    bool settled(float fraction) const { return value + (target - value) * fraction == value; }
    // y[i] = g y[i] with g stepped before each sample.
    void apply(float* y, int n, float fraction)
    {
        if (settled(fraction)) {
            const float g = value;
            for (int i = 0; i < n; ++i)
                y[i] *= g;
            return;
        }
        float g = value;
        for (int i = 0; i < n; ++i) {
            g += (target - g) * fraction;
            y[i] *= g;
        }
        value = g;
    }
};

// y = m y + (1 - m) dry with the blend m stepped before each sample.
inline void blendWithDry(SampleGlide& m, float* y, const float* dry, int n, float fraction)
{
    if (m.settled(fraction)) {
        const float w = m.value, d = 1.0f - m.value;
        for (int i = 0; i < n; ++i)
            y[i] = w * y[i] + d * dry[i];
        return;
    }
    float g = m.value;
    for (int i = 0; i < n; ++i) {
        g += (m.target - g) * fraction;
        y[i] = g * y[i] + (1.0f - g) * dry[i];
    }
    m.value = g;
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

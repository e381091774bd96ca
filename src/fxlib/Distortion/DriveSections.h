#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FilterSeries.h"
#include "Common/filters/FilterSlot.h"

#include <cmath>
#include <limits>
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

// Whether a glided knob has moved since the designs that follow it were
// made, noting that they are made now. Designs are made again only when the
// knob moves: a settled knob costs nothing per control step. kStale in
// 'designed' forces them (after a rate change, or when a switch they also
// read changes).
inline constexpr float kStale = std::numeric_limits<float>::quiet_NaN();
inline bool knobMoved(float value, float& designed)
{
    if (value == designed)
        return false;
    designed = value;
    return true;
}

// A knob whose designs follow it: it glides a tenth of the way to its target
// every control step, and step() says when the designs must be made again
// (the knob moved, or they were marked stale).
struct DesignedKnob {
    float value = 0.0f;
    float target = 0.0f;
    float designed = kStale;

    bool step()
    {
        value += (target - value) * 0.1f;
        return knobMoved(value, designed);
    }
};

// The bias shift of a clipping stage: a rectified mean e that follows
// c (w |s| - e) each sample, then s becomes s + k e + offset. The mean is a
// one-pole recursion e[i] = a e[i-1] + v[i] (a = 1 - c, v = c w |s|) taken in
// groups of four samples counted from the stream's start, each mean in a
// group formed from the mean before the group, e[j] = a^(j+1) e[-1] +
// (the group's inputs up to j): the chain that waits on the previous mean is
// one multiply and one add per four samples instead of per sample. A group
// cut by the end of a block is finished in the next, so every sample's mean
// is the same float however the stream is cut.
struct RectifiedMean {
    float before = 0.0f;  // the mean before the current group
    float partial = 0.0f; // the current group's inputs so far
    int phase = 0;        // samples of the current group so far

    void clear() { *this = RectifiedMean(); }

    void process(float* s, int n, float c, float w, float k, float offset)
    {
        const float a = 1.0f - c;
        const float powers[4] = {a, a * a, a * a * a, (a * a) * (a * a)};
        int i = 0;
        // Samples one by one up to a group's start.
        for (; i < n && phase != 0; ++i)
            s[i] = s[i] + k * single(s[i], a, c, w, powers) + offset;
        float e = before;
        for (; i + 4 <= n; i += 4) {
            const float v0 = c * (w * std::fabs(s[i]));
            const float v1 = c * (w * std::fabs(s[i + 1]));
            const float v2 = c * (w * std::fabs(s[i + 2]));
            const float v3 = c * (w * std::fabs(s[i + 3]));
            const float w1 = a * v0 + v1;
            const float w2 = a * w1 + v2;
            const float w3 = a * w2 + v3;
            const float e0 = powers[0] * e + v0;
            const float e1 = powers[1] * e + w1;
            const float e2 = powers[2] * e + w2;
            e = powers[3] * e + w3;
            s[i] = s[i] + k * e0 + offset;
            s[i + 1] = s[i + 1] + k * e1 + offset;
            s[i + 2] = s[i + 2] + k * e2 + offset;
            s[i + 3] = s[i + 3] + k * e + offset;
        }
        before = e;
        for (; i < n; ++i)
            s[i] = s[i] + k * single(s[i], a, c, w, powers) + offset;
    }

private:
    // One sample's mean, in the group's arithmetic.
    float single(float x, float a, float c, float w, const float* powers)
    {
        const float v = c * (w * std::fabs(x));
        partial = phase == 0 ? v : a * partial + v;
        const float e = powers[phase] * before + partial;
        if (++phase == 4) {
            phase = 0;
            before = e;
        }
        return e;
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

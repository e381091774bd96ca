/*
 * Runs cabinet biquads in place, either one section at a time or as two cascades of two sections
 * side by side, one per buffer. The side-by-side path copies coefficients and histories into
 * lanes, steps both buffers together and writes the histories back, so either path can take the
 * next block.
 */
#include "Cab/CabSection.h"

#include <initializer_list>

namespace {

// True when the numerator equals the denominator (b0 = 1, b1 = a1, b2 = a2), so equal input and
// output histories give y = x.
bool identity(const FiltBiquad& section)
{
    const float* c = section.vectorCoeffs;
    return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4];
}

} // namespace

void runCabSection(FiltBiquad& section, float* x, unsigned n)
{
    if (!identity(section)) {
        section.vDSP_process(x, x, n);
        return;
    }
    // The samples stay untouched, but the history must still advance so that later filtering
    // coefficients continue from the latest signal. A single sample shifts the previous one back;
    // an empty block changes nothing.
    float* h = section.vectorHistory; // x[n-2], x[n-1], y[n-2], y[n-1]
    if (n >= 2) {
        h[0] = h[2] = x[n - 2];
        h[1] = h[3] = x[n - 1];
    } else if (n == 1) {
        h[0] = h[2] = h[1];
        h[1] = h[3] = x[0];
    }
}

bool cabSectionsTogether(const FiltBiquad& first, const FiltBiquad& second, const FiltBiquad& third,
                         const FiltBiquad& fourth)
{
    bool together = true;
    // One section failing either test sends all four down the one-by-one path.
    for (const FiltBiquad* s : {&first, &second, &third, &fourth})
        together = together && !identity(*s) && !(s->vectorThreshold > s->frequency);
    return together;
}

CabSectionPair::CabSectionPair(const FiltBiquad& l, const FiltBiquad& r)
{
    const FiltBiquad::Sampler a = l.sampler(), b = r.sampler();
    b0 = Lanes{a.b0, b.b0, 0.0f, 0.0f};
    b1 = Lanes{a.b1, b.b1, 0.0f, 0.0f};
    b2 = Lanes{a.b2, b.b2, 0.0f, 0.0f};
    a1 = Lanes{a.a1, b.a1, 0.0f, 0.0f};
    a2 = Lanes{a.a2, b.a2, 0.0f, 0.0f};
    x1 = Lanes{a.z1, b.z1, 0.0f, 0.0f};
    x2 = Lanes{a.z2, b.z2, 0.0f, 0.0f};
    y1 = Lanes{a.z3, b.z3, 0.0f, 0.0f};
    y2 = Lanes{a.z4, b.z4, 0.0f, 0.0f};
}

void CabSectionPair::keep(FiltBiquad& l, FiltBiquad& r) const
{
    for (int c = 0; c < 2; ++c) {
        FiltBiquad::Sampler s;
        s.z1 = x1[c];
        s.z2 = x2[c];
        s.z3 = y1[c];
        s.z4 = y2[c];
        (c == 0 ? l : r).keepState(s);
    }
}

void runCabSections(FiltBiquad& first, FiltBiquad& second, float* x, FiltBiquad& third, FiltBiquad& fourth, float* y,
                    unsigned n)
{
    if (!cabSectionsTogether(first, second, third, fourth)) {
        runCabSection(first, x, n);
        runCabSection(second, x, n);
        runCabSection(third, y, n);
        runCabSection(fourth, y, n);
        return;
    }
    // Lane 0 carries x through first and second, lane 1 carries y through third and fourth.
    CabSectionPair low(first, third), high(second, fourth);
    for (unsigned i = 0; i < n; ++i) {
        const CabSectionPair::Lanes v = high.step(low.step(CabSectionPair::Lanes{x[i], y[i], 0.0f, 0.0f}));
        x[i] = v[0];
        y[i] = v[1];
    }
    // Without this the filters would start the next block from their old histories.
    low.keep(first, third);
    high.keep(second, fourth);
}

#include "Cab/CabSection.h"

namespace {

bool identity(const FiltBiquad& section)
{
    const float* c = section.vectorCoeffs;
    return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4];
}

// Two sections' vector paths side by side, the first channel's in lane 0,
// the second's in lane 1 (lanes 2 and 3 idle), each lane with its own
// section's arithmetic.
typedef float Pair __attribute__((vector_size(4 * sizeof(float))));

struct SectionPair {
    Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;

    SectionPair(const FiltBiquad& l, const FiltBiquad& r)
    {
        const FiltBiquad::Sampler a = l.sampler(), b = r.sampler();
        b0 = Pair{a.b0, b.b0, 0.0f, 0.0f};
        b1 = Pair{a.b1, b.b1, 0.0f, 0.0f};
        b2 = Pair{a.b2, b.b2, 0.0f, 0.0f};
        a1 = Pair{a.a1, b.a1, 0.0f, 0.0f};
        a2 = Pair{a.a2, b.a2, 0.0f, 0.0f};
        x1 = Pair{a.z1, b.z1, 0.0f, 0.0f};
        x2 = Pair{a.z2, b.z2, 0.0f, 0.0f};
        y1 = Pair{a.z3, b.z3, 0.0f, 0.0f};
        y2 = Pair{a.z4, b.z4, 0.0f, 0.0f};
    }
    Pair step(Pair x)
    {
        const Pair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void keep(FiltBiquad& l, FiltBiquad& r) const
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
};

} // namespace

void runCabSection(FiltBiquad& section, float* x, unsigned n)
{
    if (!identity(section)) {
        section.vDSP_process(x, x, n);
        return;
    }
    float* h = section.vectorHistory; // x[n-2], x[n-1], y[n-2], y[n-1]
    if (n >= 2) {
        h[0] = h[2] = x[n - 2];
        h[1] = h[3] = x[n - 1];
    } else if (n == 1) {
        h[0] = h[2] = h[1];
        h[1] = h[3] = x[0];
    }
}

void runCabSections(FiltBiquad& first, FiltBiquad& second, float* x, FiltBiquad& third, FiltBiquad& fourth, float* y,
                    unsigned n)
{
    FiltBiquad* const sections[4] = {&first, &second, &third, &fourth};
    bool together = true;
    for (FiltBiquad* s : sections)
        together = together && !identity(*s) && !(s->vectorThreshold > s->frequency);
    if (!together) {
        runCabSection(first, x, n);
        runCabSection(second, x, n);
        runCabSection(third, y, n);
        runCabSection(fourth, y, n);
        return;
    }
    SectionPair low(first, third), high(second, fourth);
    for (unsigned i = 0; i < n; ++i) {
        const Pair v = high.step(low.step(Pair{x[i], y[i], 0.0f, 0.0f}));
        x[i] = v[0];
        y[i] = v[1];
    }
    low.keep(first, third);
    high.keep(second, fourth);
}

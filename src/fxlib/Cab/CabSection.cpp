#include "Cab/CabSection.h"

namespace {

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
    FiltBiquad::Sampler a = first.sampler(), b = second.sampler(), c = third.sampler(), d = fourth.sampler();
    for (unsigned i = 0; i < n; ++i) {
        x[i] = b.stepVector(a.stepVector(x[i]));
        y[i] = d.stepVector(c.stepVector(y[i]));
    }
    first.keepState(a);
    second.keepState(b);
    third.keepState(c);
    fourth.keepState(d);
}

#include "Cab/CabSection.h"

void runCabSection(FiltBiquad& section, float* x, unsigned n)
{
    const float* c = section.vectorCoeffs;
    if (!(c[0] == 1.0f && c[1] == c[3] && c[2] == c[4])) {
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

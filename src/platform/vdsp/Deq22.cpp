/*
 * Runs a second-order recursive filter whose history lives in the buffers: the first two strided
 * elements of a and c are past samples, and n new outputs follow them in c.
 */
#include "platform/vdsp/Vdsp.h"

namespace vdsp {

void deq22(const float* a, Stride strideA, const float* b, float* c, Stride strideC, Length n)
{
    const float b0 = b[0], b1 = b[1], b2 = b[2], a1 = b[3], a2 = b[4];
    float x2 = a[0], x1 = a[strideA];
    float y2 = c[0], y1 = c[strideC];
    for (Length k = 2; k < n + 2; ++k) {
        const float x0 = a[static_cast<Stride>(k) * strideA];
        const float y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        c[static_cast<Stride>(k) * strideC] = y0;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
    }
}

} // namespace vdsp

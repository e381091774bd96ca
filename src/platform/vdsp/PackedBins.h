#pragma once

#include "platform/vdsp/RealFft.h"

// Element-wise helpers of FFT convolution over spectra in the packed form of
// RealFft.h. Each version of a kernel does the same float operations per
// element, so every instruction set gives the same floats.
namespace vdsp {

// acc = sum over q < count, in that order from 0, of x[q] h[q] over the
// packed spectra of half bins: bin 0's real DC and Nyquist values multiply
// as two reals, every other bin as a complex product
// (re = xr hr - xi hi, im = xr hi + xi hr). acc may be x[0] when count is 1.
void packed_mul_sum(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                    const float* const* hIm, int count, float* accRe, float* accIm, Length half);

// packed_mul_sum of two responses on one input read once: acc takes the sum
// over q < count of x[q] h[q], bcc that over q < countG of x[q] g[q]
// (count <= countG), each bit for bit as packed_mul_sum gives it. No output
// may be an input.
void packed_mul_sum_two(const float* const* xRe, const float* const* xIm, const float* const* hRe,
                        const float* const* hIm, int count, const float* const* gRe, const float* const* gIm,
                        int countG, float* accRe, float* accIm, float* bccRe, float* bccIm, Length half);

// The four sums of packed_mul_sum_two_by_two: input x or y with response h
// or g.
struct TwoByTwoSums {
    float *xhRe, *xhIm, *xgRe, *xgIm, *yhRe, *yhIm, *ygRe, *ygIm;
};

// packed_mul_sum_two for two inputs (two channels' spectra) on the same two
// responses, each response read once for both: out takes x h and y h over
// q < count, x g and y g over q < countG (count <= countG), each bit for bit
// as packed_mul_sum gives it. No output may be an input.
void packed_mul_sum_two_by_two(const float* const* xRe, const float* const* xIm, const float* const* yRe,
                               const float* const* yIm, const float* const* hRe, const float* const* hIm, int count,
                               const float* const* gRe, const float* const* gIm, int countG,
                               const TwoByTwoSums& out, Length half);

// Deals the samples s[0 .. factor used) into factor rows of used samples, the
// newest of each group first: rows[r stride + t] = s[factor t + factor - 1 - r].
void deal_reversed(const float* s, Length factor, float* rows, Length stride, Length used);

} // namespace vdsp

#pragma once

#include "platform/vdsp/Vdsp.h"

// Element-wise vector routines with the arithmetic of the platform vector
// library the effect models were written against. Strides count elements and
// may be negative; scalars are passed by value. In and out may be the same
// array when both strides are 1.
namespace vdsp {

// c = a * b
void vmul(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n);
// c = a + b
void vadd(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n);
// c = a - b. The subtrahend comes first, as in the platform routine.
void vsub(const float* b, Stride strideB, const float* a, Stride strideA, float* c, Stride strideC, Length n);
// c = a / b. The divisor comes first, as in the platform routine.
void vdiv(const float* b, Stride strideB, const float* a, Stride strideA, float* c, Stride strideC, Length n);
// c = a * b
void vsmul(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n);
// c = a / b
void vsdiv(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n);
// c = a + b
void vsadd(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n);
// d = a * b + c (scalar b and c)
void vsmsa(const float* a, Stride strideA, float b, float c, float* d, Stride strideD, Length n);
// d = a * b + c (scalar b, vector c)
void vsma(const float* a, Stride strideA, float b, const float* c, Stride strideC, float* d, Stride strideD, Length n);
// c = a * a
void vsq(const float* a, Stride strideA, float* c, Stride strideC, Length n);
// c = |a|
void vabs(const float* a, Stride strideA, float* c, Stride strideC, Length n);
// d = a clamped to [low, high]
void vclip(const float* a, Stride strideA, float low, float high, float* d, Stride strideD, Length n);
// d = c where a >= b, else -c (the sign array of a with b = 0, c = 1)
void vlim(const float* a, Stride strideA, float b, float c, float* d, Stride strideD, Length n);
// c = sqrt(a * a + b * b)
void vdist(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n);
// The largest |a|; 0 for n = 0.
float maxmgv(const float* a, Stride strideA, Length n);
// x *= alpha (the single-precision scaling of the platform's BLAS)
void sscal(Length n, float alpha, float* x, Stride strideX);

// Convolution or correlation:
// c[i] = sum over k = 0 .. p-1 (in that order) of a[i + k] * f[k * strideF], i < n.
// With f pointing at the last of p taps and strideF = -1 this is the causal FIR
// c[i] = sum h[k] a[i + p - 1 - k]. a holds n + p - 1 samples. The unit-stride
// input runs several outputs at once and keeps each output's sum in tap order,
// so the vector path gives the same floats as the scalar definition.
void conv(const float* a, Stride strideA, const float* f, Stride strideF, float* c, Stride strideC, Length n,
          Length p);
// The taps of a conv at unit strides laid out for convTabled: f[k * strideF]
// in four consecutive floats, for k < p (4 p floats).
void convTapTable(const float* f, Stride strideF, Length p, float* table);
// conv(a, 1, f, strideF, c, 1, n, p), bit for bit, with the table
// convTapTable wrote for those taps: for a filter run in short pieces, whose
// taps the narrowest set would otherwise lay out again for every piece.
void convTabled(const float* a, const float* f, Stride strideF, const float* table, float* c, Length n, Length p);

// Polyphase interpolation: phases filters of p taps each, rows of f, over one
// input: c[i * phases + r] = sum over k = 0 .. p-1 (in that order) of
// a[i + k] * f[r * p + p - 1 - k], i < n, r < phases. Each output is conv's
// with f + r * p + p - 1 and strideF = -1, bit for bit; the phases run side
// by side, so a short block keeps several sums in flight.
void convPhases(const float* a, const float* f, Length p, Length phases, float* c, Length n);
// The taps of convPhases's f laid out for convPhasesTabled (4 p phases
// floats).
void phaseTapTable(const float* f, Length p, Length phases, float* table);
// convPhases(a, f, p, phases, c, n), bit for bit, with the table
// phaseTapTable wrote for f: for a filter that runs block after block, whose
// taps the narrowest set would otherwise lay out again for every block.
void convPhasesTabled(const float* a, const float* f, const float* table, Length p, Length phases, float* c,
                      Length n);

// Convolution with decimation: c[i] = sum over k < p of a[i * factor + k] * f[k],
// i < n. Several outputs run at once, each summed in lane-wise partial sums,
// so a result may differ from a sequential sum by float rounding.
void desamp(const float* a, Length factor, const float* f, float* c, Length n, Length p);

// The floats (0 to 3) to skip from p so that the rest starts on a 16-byte
// boundary. desamp loads each output's samples from a + i * factor on: with
// a on that boundary and the factor a multiple of 4, no load of 4 floats
// straddles two cache lines and half as many of 8 do, which the decimating
// filters of the amplifiers feel. A buffer that is to hold n floats from
// such a boundary takes n + kMostAlignedLead.
constexpr Length kMostAlignedLead = 3;
inline Length alignedLead(const float* p)
{
    const auto at = reinterpret_cast<unsigned long>(p) / sizeof(float);
    return (4 - at % 4) % 4;
}

// Periodic Hann window, unnormalised: w[i] = 0.5 (1 - cos(2 pi i / n)).
void hann_window(float* c, Length n);
// Periodic Hamming window: w[i] = 0.54 - 0.46 cos(2 pi i / n).
void hamm_window(float* c, Length n);

} // namespace vdsp

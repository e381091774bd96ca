#pragma once

// Vector routines with the arithmetic of the platform vector library the
// effect models were written against. Strides count elements.
namespace vdsp {

using Length = unsigned long;
using Stride = long;

// Second-order recursive filter, direct form I. b holds b0, b1, b2, a1, a2.
// Reads a[0 .. n+1] and c[0], c[1]; writes c[2 .. n+1]:
// c[k] = b0 a[k] + b1 a[k-1] + b2 a[k-2] - a1 c[k-1] - a2 c[k-2].
void deq22(const float* a, Stride strideA, const float* b, float* c, Stride strideC, Length n);

} // namespace vdsp

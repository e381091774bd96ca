#pragma once

// Constant tables of the table-driven spring engine (springrevbTables.cpp).

inline constexpr int kSpringRevbAllpassRows = 30;
inline constexpr int kSpringRevbInputFilters = 4;

// Second-order allpass sections b0, b1, b2, a1, a2 (a0 = 1) designed at
// 44.1 kHz, poles from about 72 Hz to 2.0 kHz, in running order.
extern const float APBiQuadFenderRev12[kSpringRevbAllpassRows][5];
// The fixed input filters b0, b1, b2, a1, a2, used at every rate: a low-pass,
// two notches (4.3 and 5.15 kHz) and a peak at 6.3 kHz.
extern const float springrevbInputFilterCoeffs[kSpringRevbInputFilters][5];

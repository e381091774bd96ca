#pragma once

// Constant tables of the spring engine (SpringCoreTables.cpp, written by
// tools/spring/design_spring_tables.py).

inline constexpr int kSpringAllpassRows = 52;
inline constexpr int kSpringLowPassTaps = 64;
inline constexpr int kSpringChirpRows = 20;

// Second-order allpass sections b0, b1, b2, a1, a2 (a0 = 1), in running order.
extern const float SpringCoreAllPassFilt[kSpringAllpassRows][5];
// Minimum-phase low-pass on the spring output at 22050 Hz.
extern const float SpringCoreLowPassFIR[kSpringLowPassTaps];
// Anti-alias low-passes at the host rate, around the 22050 Hz engine.
extern const float aliasing_fir_table_44k[128];
extern const float aliasing_fir_table_48k[192];
extern const float aliasing_fir_table_88k[256];
extern const float aliasing_fir_table_96k[512];
extern const float aliasing_fir_table_32k[128];
extern const float aliasing_fir_table_176k[512];
extern const float aliasing_fir_table_192k[512];
// Spring delays: (milliseconds, samples at 22050 Hz), 44 to 63 ms.
extern const float SpringCoreChirpEchoTable[kSpringChirpRows][2];

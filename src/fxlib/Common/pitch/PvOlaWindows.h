#pragma once

#include <span>

// Crossfade tables of the phase-vocoder engines: one table per overlap
// length L = 768 .. 1008 (241 tables), the table for L holding
// w_L[i] = h(i) / h(L - 1) with h(i) = 0.5 - 0.5 cos(pi i / (L - 0.5)),
// computed in double and rounded to eight decimals, so w_L[0] = 0 and
// w_L[L - 1] = 1 exactly. Built once when the library loads.
inline constexpr int kOlaWindowShortest = 768;
inline constexpr int kOlaWindowLongest = 1008;
inline constexpr int kOlaWindowCount = kOlaWindowLongest - kOlaWindowShortest + 1;

// Entry j is the table for L = 768 + j.
extern const float* const* const ola_window_all;

// The table for overlap L, or an empty span outside 768 .. 1008.
std::span<const float> olaWindow(int overlap);

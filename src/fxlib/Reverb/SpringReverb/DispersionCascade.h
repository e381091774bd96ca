#pragma once

#include "Common/filters/FiltBiquad.h"

#include <span>

// The dispersion cascade of one spring over a run of samples: every filter
// in turn, in the order given, with the output and end state of
// FiltBiquad::vDSP_process called filter after filter, bit for bit. It runs
// as waves of filters in vector lanes (on the baseline two registers wide, so
// that every step has two independent recursions in flight); a cascade with
// a filter on the scalar path runs as filter series. in and out may be the
// same.
void runDispersionCascade(std::span<FiltBiquad* const> filters, const float* in, float* out, int n);

#pragma once

#include "Common/filters/FiltBiquad.h"

#include <span>

// The dispersion cascade of one spring over a run of samples: every filter
// in turn, in the order given, with the output and end state of
// FiltBiquad::vDSP_process called filter after filter, bit for bit. The wider
// sets run it as FilterSeries does; the baseline, whose single four-lane
// register would wait on each step's recursion, as waves two registers wide,
// so that every step has two independent recursions in flight. in and out
// may be the same.
void runDispersionCascade(std::span<FiltBiquad* const> filters, const float* in, float* out, int n);

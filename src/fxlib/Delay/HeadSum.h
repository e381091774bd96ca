#pragma once

// acc[i] += x[i] for i < n: summing the heads of a multi-head echo, one
// vector pass through the dispatch layer (every instruction set gives the
// same floats: one add per output).
void addHead(float* acc, const float* x, int n);

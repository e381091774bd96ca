#pragma once

#include <cstdint>

// Linear interpolation at given places: out[i] = (1 - frac[i]) src[j] +
// frac[i] src[j + 1] with j = offset + whole[i], for i in [0, len); src holds
// `available` samples and every j + 1 lies within them. Each output is the
// same floats in the same order on every instruction set.
void blendRun(const float* frac, const std::int32_t* whole, int offset, const float* src, int available, float* out,
              int len);

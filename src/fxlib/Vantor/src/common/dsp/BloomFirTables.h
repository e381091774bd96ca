#pragma once

#include <array>

namespace qv::vantor::dsp::fir {

// The 256-tap low-frequency kernels of the bloom's split-band mode.
extern const std::array<float, 256> kEVHFIR;
extern const std::array<float, 256> kRECTFIR;

} // namespace qv::vantor::dsp::fir

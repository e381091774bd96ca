#pragma once

#include <array>

// The detector's anti-alias low-pass for 44.1 kHz input, used at every host
// rate: 512 minimum-phase taps, gain 0.9996 at 0 Hz, flat within 0.05 dB to
// 2.6 kHz, -8.7 dB at 2756 Hz, 58 dB or more down from 3 kHz.
extern const std::array<float, 512> aliasing_filt_table;

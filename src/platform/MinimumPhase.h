#pragma once

#include <span>

namespace platform {

// Turns an FIR kernel into the minimum-phase kernel of the same magnitude
// response, in place and with the same length, by the real cepstrum:
//   1. the kernel, zero-padded to L = lengthMultiplier x its length, is
//      transformed; the log magnitude of its spectrum (floored 240 dB below
//      the largest bin, so empty bins stay finite) is the real cepstrum's
//      spectrum;
//   2. the cepstrum is folded onto its causal half (c[0] and c[L/2] kept,
//      c[1 .. L/2-1] doubled, the rest cleared);
//   3. its transform, exponentiated, is the minimum-phase spectrum, whose
//      inverse transform starts with the kernel's energy; its first samples
//      replace the kernel.
// The final multiplication is the 1 / L of the unnormalised inverse
// transform, so the result keeps the kernel's gain: its magnitude response
// matches the input's within the cepstral aliasing of an L-point transform
// (with L = 2 n, hundredths of a dB below 20 kHz at 44.1 kHz, more near a
// zero on the unit circle such as an even-length linear-phase kernel's
// zero at half the rate).
//
// Allocates its transform buffers and plans with the FFT library's planner
// (under a lock): never call it on the audio thread. A kernel of fewer than
// 2 samples, a multiplier below 1 or an all-zero kernel is left unchanged.
void minimumPhaseTransform(std::span<double> kernel, int lengthMultiplier = 2);

} // namespace platform

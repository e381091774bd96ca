#pragma once

// Vector steps of the phase-vocoder engines, one version per instruction set
// (platform/VectorDispatch.h). Every version does the same float operations
// in the same order per element, so all machines compute the same floats;
// the polynomial atan2 and sine/cosine are within about 2e-7 of the true
// values for the phases and spectra the engines see.
namespace pv {

// magnitude[k] = 0.5 sqrt(re[k]^2 + im[k]^2) (the plain DFT magnitude of a
// packed bin) and phase[k] = atan2(im[k], re[k]) in [-pi, pi], k < bins.
void polar(const float* re, const float* im, float* magnitude, float* phase, int bins);
// The magnitudes alone.
void magnitudes(const float* re, const float* im, float* magnitude, int bins);

// Horizontal phase propagation of bins 0 .. bins - 1:
//   d = principal(current - previous - expected[k])
//   f = (k + d invOmega) binHz                    (the bin's true frequency)
//   synthesis[k] = principal(synthesis[k] + f hopSeconds 2 pi)
// where hopSeconds is the synthesis hop in seconds at the core rate.
void propagate(const float* previous, const float* current, const float* expected, float* synthesis, int bins,
               float invOmega, float binHz, float hopSeconds);

// propagate in its two halves: the true frequencies f of the bins (what the
// analysis alone decides), then the synthesis phases advanced by them.
void binFrequencies(const float* previous, const float* current, const float* expected, float* frequency, int bins,
                    float invOmega, float binHz);
void advance(const float* frequency, float* synthesis, int bins, float hopSeconds);

// re[k] = 2 magnitude[k] cos(phase[k]), im[k] = 2 magnitude[k] sin(phase[k]).
void rect(const float* magnitude, const float* phase, float* re, float* im, int bins);

// Each packed bin brought to the magnitude target[k], its phase kept: with
// magnitude[k] = 0.5 |bin| as polar gives it, re[k] and im[k] scale by
// target[k] / magnitude[k]; a bin without magnitude (phase 0) becomes
// re[k] = 2 target[k], im[k] = 0. rect(target, phase of the bin) in other
// words, without the angle.
void rescale(const float* magnitude, const float* target, float* re, float* im, int bins);

// out[k] = cos(phase[k]), with the arithmetic of rect's cosine.
void cosines(const float* phase, float* out, int count);

// The overlap-add of consecutive synthesis frames, the new one scaled first:
// p[i] = tail[i] window[overlap - 1 - i] + (p[i] scale) window[i], i < overlap.
void crossfade(const float* tail, const float* window, float* p, int overlap, float scale = 1.0f);

// Per-bin envelope of the magnitudes: where magnitude[k] exceeds the envelope
// it closes the attack fraction of the distance, otherwise the envelope falls
// toward 1e-6 by the decay fraction.
void envelope(const float* magnitude, float* envelope, int bins, float attack, float decay);

// Scalar forms, with the arithmetic of one lane of the kernels above.
// principal(x): y = x + pi; y -= 2 pi trunc(y / (2 pi)) (truncated through a
// 32-bit integer); y += 2 pi when negative; the result is y - pi, in [-pi, pi).
float principal(float x);
float atan2(float y, float x);
void sincos(float x, float& sine, float& cosine);

} // namespace pv

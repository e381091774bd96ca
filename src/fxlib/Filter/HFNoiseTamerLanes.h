#pragma once

// The hiss tamers' per-sample laws and designs over a chunk of samples in
// vector lanes. Each lane takes the float steps of the per-sample form
// (hisstamer::cutoffTarget, FiltBiquad::setLP and setHS) in their order, so
// every sample's value is the per-sample form's, bit for bit. Arrays hold
// kChunk floats; the lanes past n are computed from whatever the arrays hold
// there and never read.
namespace hisstamer {

inline constexpr int kChunk = 64;

// out = cutoffTarget(envelope / threshold, base, openRatio, gamma, rate).
struct CornerTargets {
    const float* envelope;
    float* out;
    float threshold, base, openRatio, gamma, rate;
    int n;
};
void cornerTargets(const CornerTargets& job);

// out = r > 1 ? 0 : maxReductionDb (1 - ratioPower(r, gamma)), r = envelope / threshold.
struct ShelfTargets {
    const float* envelope;
    float* out;
    float threshold, maxReductionDb, gamma;
    int n;
};
void shelfTargets(const ShelfTargets& job);

// FiltBiquad::setLP(0 dB, f, q)'s coefficients (b0, b1, b2, a1, a2, before
// keepPolesInside) from sin and cos of each sample's w0.
struct LowPassDesigns {
    const float* sinw;
    const float* cosw;
    float* coefficients[5];
    float q;
    int n;
};
void lowPassDesigns(const LowPassDesigns& job);

// FiltBiquad::setHS's coefficients (before keepPolesInside) for each
// sample's A = 10^(gain / 40) at one frequency (sin and cos of its w0).
struct HighShelfDesigns {
    const float* A;
    float* coefficients[5];
    float sinw, cosw, q;
    int n;
};
void highShelfDesigns(const HighShelfDesigns& job);

} // namespace hisstamer

#pragma once

#include <vector>

// Linear-phase FIR design by frequency sampling: magnitudes given on a grid of
// normalised frequencies (0 = DC, 1 = half the rate) are interpolated onto
// npt + 1 equally spaced points, given the phase of a delay of (n - 1) / 2
// samples, transformed back with a 2 npt-point inverse FFT and windowed by a
// periodic Hamming window of n points. All arithmetic in single precision.
//
// Designs allocate their work arrays and an FFT setup and free them before
// returning: call them off the audio thread.
class FIR2Imp {
public:
    // Writes n taps to out from gridCount (frequency, magnitude) points; the
    // inputs are copied, the end frequencies forced to 0 and 1. Two equal
    // consecutive frequencies are a jump, widened to a linear transition over
    // lap + 1 points. Nothing is written for n < 1 or gridCount < 2.
    static void CreatFIR(int gridCount, const float* grid, const float* magnitudes, int n, float* out);

    // The interpolation grid size npt for n taps: 512 below 1024 taps, else
    // the smallest power of two not below n.
    static int pointCount(int n);
    // Points over which a jump is widened: floor(npt / 25).
    static int jumpWidth(int npt) { return npt / 25; }
    // The magnitudes interpolated onto the npt + 1 points (entry j - 1 holds
    // the point j of the 1-based grid), after the end frequencies are forced.
    static std::vector<float> interpolateMagnitudes(int gridCount, const float* grid, const float* magnitudes, int npt);
};

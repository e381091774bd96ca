#pragma once

#include "Common/filters/FiltAliasing.h"
#include "platform/vdsp/RealFft.h"

#include <vector>

// A FiltAliasing FIR run through FFT convolution (overlap-save) instead of
// its direct form, for owners whose FIRs are long enough for that to pay (the
// high rates' tables). The FIR object keeps its taps and its history: each
// frame reads the inputs it needs from that history and the block, and
// process leaves the history the last L - 1 inputs, as the direct form does,
// so an owner may switch between the two forms from any block on. Blocks too
// short for a transform to pay run in direct form. The output equals the
// direct form's within float rounding, and is the same on every instruction
// set.
class FiltAliasingFft {
public:
    FiltAliasingFft() = default;
    ~FiltAliasingFft();
    FiltAliasingFft(const FiltAliasingFft&) = delete;
    FiltAliasingFft& operator=(const FiltAliasingFft&) = delete;

    // Whether the transforms hold the FIR's current taps.
    bool ready(const FiltAliasing& fir) const;
    // Loads the FIR's taps where they changed. Allocates: call it outside
    // the audio path.
    void setUp(const FiltAliasing& fir);
    // Filters m samples in place; fir must be ready. Allocates nothing.
    void process(FiltAliasing& fir, float* w, int m);
    // Samples of a frame's transform.
    int frameLength() const { return 1 << log2Frame_; }

private:
    const float* taps_ = nullptr; // the taps it was set up with
    int length_ = 0;
    int log2Frame_ = 0;
    vdsp::FFTSetup fft_ = nullptr;
    std::vector<float> tapsRe_, tapsIm_; // the taps' packed spectrum, scaled for the inverse
    std::vector<float> frame_;
    std::vector<float> nextHistory_;
};

// A decimating FIR (keep every factor-th output) through FFT convolution of
// its factor polyphase branches: each branch filters every factor-th input
// at the output rate, and the branches' spectra sum before one inverse
// transform. For the FIRs whose outputs the direct form computes only where
// it keeps them (vdsp::desamp): there the transforms need to beat a fraction
// of the direct form's work, which the long FIRs of the high rates do.
class FiltAliasingFftDecimator {
public:
    FiltAliasingFftDecimator() = default;
    ~FiltAliasingFftDecimator();
    FiltAliasingFftDecimator(const FiltAliasingFftDecimator&) = delete;
    FiltAliasingFftDecimator& operator=(const FiltAliasingFftDecimator&) = delete;

    // Whether it holds these taps (by address) at this factor.
    bool ready(const float* taps, int length, int factor) const;
    // Loads the taps. Allocates: call it outside the audio path.
    void setUp(const float* taps, int length, int factor);
    // Whether n outputs cost less through the transforms than in direct form.
    bool pays(int n) const;
    // out[j] = sum over t of taps[t] x[length - 1 + factor j + factor - 1 - t]
    // for j < n: x holds length - 1 past inputs, then factor n new ones (what
    // vdsp::desamp computes from x + factor - 1 with the taps reversed).
    // Allocates nothing.
    void process(const float* x, float* out, int n);

private:
    const float* taps_ = nullptr; // the taps it was set up with
    int length_ = 0;
    int factor_ = 0;
    int branchLength_ = 0; // taps per branch through the transforms
    int log2Frame_ = 0;
    vdsp::FFTSetup fft_ = nullptr;
    std::vector<float> branchRe_, branchIm_; // each branch's packed spectrum, scaled for the inverse
    std::vector<float> frame_;
    std::vector<float> spectra_; // each branch frame's half-length transform, a frame's length apart
    // Row r of each: branch r's taps' packed spectrum, its frame's transform.
    std::vector<const float*> tapRows_[2], spectrumRows_;
    std::vector<float> tailReversed_; // the taps past the branches' heads, last first
    std::vector<float> tail_;         // their outputs of a frame
};

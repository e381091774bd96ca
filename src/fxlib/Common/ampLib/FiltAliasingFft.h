#pragma once

#include "Common/ampLib/FiltAliasing.h"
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
    std::vector<float> frame_, re_, im_;
    std::vector<float> nextHistory_;
};

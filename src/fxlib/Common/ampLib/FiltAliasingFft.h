#pragma once

#include "Cab/PartitionedConvolver.h"
#include "Common/ampLib/FiltAliasing.h"

// A FiltAliasing FIR run through FFT convolution instead of its direct form,
// for owners whose FIRs are long enough for that to pay (the high rates'
// tables). The FIR object keeps its taps and its history: process keeps the
// history the last L - 1 inputs, as the direct form does, so an owner may
// switch between the two forms from block to block (after the direct form
// or any other change to the history, call invalidate). The output equals
// the direct form's within float rounding, and is the same on every
// instruction set.
class FiltAliasingFft {
public:
    // Whether the convolver holds the FIR's current taps.
    bool ready(const FiltAliasing& fir) const;
    // Loads the FIR's taps where they changed. Allocates: call it outside
    // the audio path.
    void setUp(const FiltAliasing& fir);
    // The convolver's input history is to be reloaded from the FIR's.
    void invalidate() { current_ = false; }
    // Filters m samples in place; fir must be ready. Allocates nothing.
    void process(FiltAliasing& fir, float* w, int m);

private:
    PartitionedConvolver convolver_;
    const float* taps_ = nullptr; // the taps it was set up with
    bool current_ = false;
};

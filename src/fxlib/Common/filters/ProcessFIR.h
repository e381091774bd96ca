#pragma once

#include "Common/AutoBuffer.h"

// A direct-form FIR over blocks with its history carried between them:
// out[i] = sum h[k] x[i - k], x continuing the previous blocks' input.
class ProcessFIR {
public:
    ProcessFIR() = default;

    // New length: taps all 0 until SetFIRCoef, history cleared. A length
    // below 1 gives an empty filter, which outputs silence.
    void SetFIRLength(int newLength);
    // Copies length taps; the history stays.
    void SetFIRCoef(const float* coef);
    // Sizes the work buffer for blocks up to maxBlock, so Process allocates
    // nothing for them.
    void reserve(int maxBlock);
    // out may equal in. Blocks longer than the reserved size run in pieces.
    void Process(const float* in, float* out, int n);
    // The history back to silence when it holds a value that is not finite.
    void clearHistoryIfNonFinite();

    int length = 0;
    AutoBuffer coefficients;
    AutoBuffer tapTable; // the taps in vdsp::convTapTable's layout
    AutoBuffer work;     // history then the block
    AutoBuffer history;  // the last length - 1 inputs
    int workSize = 0;
    int reserved = 0; // longest block the work buffer holds
};

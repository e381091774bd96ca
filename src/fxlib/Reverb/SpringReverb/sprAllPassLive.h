#pragma once

#include "Common/filters/FiltBiquad.h"

// One second-order section of the table-driven spring's dispersion cascade
// (an allpass when loaded from its table). Blocks run through the platform's
// vector recursion (direct form I with a two-sample history carried across
// blocks of any length); computeSample keeps a history of its own.
class sprAllPassLive {
public:
    // A plain gain of 3 with no history; every use is followed by setCoeffs.
    void clear();
    void setCoeffs(float b0, float b1, float b2, float a1, float a2);
    // in and out may be the same buffer.
    void process(const float* in, float* out, int n);
    float computeSample(float x);
    float tick(float x) { return computeSample(x); }

    // The block form as a filter, for a series that runs several sections
    // at once with the same arithmetic.
    FiltBiquad& section() { return section_; }

private:
    FiltBiquad section_;
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
    float b0_ = 3.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
};

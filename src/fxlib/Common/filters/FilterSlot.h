#pragma once

#include "Common/filters/FiltBiquad.h"

// The filter kinds a slot can be set to; other numbers keep the settings but
// leave the coefficients as they were.
enum FilterKind : int {
    kPeaking = 0,
    kLowShelf = 1,
    kHighShelf = 2,
    kLowPass = 3,
    kHighPass = 4,
};

// A biquad together with the settings it was designed from: the unit the
// classic amp's tone controls and equalisers are built of.
struct FilterSlot {
    float gainDb = 0.0f;
    float frequencyHz = 100.0f;
    float q = 0.7f;
    int kind = kPeaking;
    bool on = false;
    FiltBiquad filter;

    FilterSlot() { reset(); }

    // Stores the settings and designs the filter for the rate given (the
    // effect's own). For the shelves q is the cookbook slope times four.
    void set(float newGainDb, float newFrequencyHz, float newQ, int newKind, float rate);
    // Off, 0 dB at 100 Hz, q 0.7, peaking, with the coefficients of those
    // values. The filter memory is kept.
    void reset();
    // Runs the filter in place when the slot is on.
    void run(float* buffer, int numSamples)
    {
        if (on)
            filter.vDSP_process(buffer, buffer, static_cast<unsigned>(numSamples));
    }
    // Forgets the filter memory.
    void clearHistory();
};

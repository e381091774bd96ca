#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/BiquadStep.h"
#include "platform/VectorDispatch.h"

// Runs a section in place through its vector path, unless its coefficients
// are an exact identity (every 0 dB design of the cabinet's equalisers and
// shelves), where running it would only add rounding. A skipped section's
// history still follows the signal, so a later design starts seamlessly.
void runCabSection(FiltBiquad& section, float* x, unsigned n);

// Two sections in series on each of two channels (x through first then
// second, y through third then fourth), with runCabSection's result for each
// section; when all four run, their recursions go side by side.
void runCabSections(FiltBiquad& first, FiltBiquad& second, float* x, FiltBiquad& third, FiltBiquad& fourth, float* y,
                    unsigned n);

// Whether runCabSections runs these four side by side: all run, on their
// vector paths.
bool cabSectionsTogether(const FiltBiquad& first, const FiltBiquad& second, const FiltBiquad& third,
                         const FiltBiquad& fourth);

// Two channels' sections on their vector paths side by side, the first
// channel's in lane 0, the second's in lane 1 (lanes 2 and 3 idle), each lane
// with its own section's arithmetic, for loops that step them with other work.
struct CabSectionPair {
    using Lanes = platform::FloatsOf<platform::Isa::Baseline>;
    Lanes b0, b1, b2, a1, a2, x1, x2, y1, y2;

    CabSectionPair(const FiltBiquad& l, const FiltBiquad& r);
    Lanes step(Lanes x) { return directFormOneStep(x, b0, b1, b2, a1, a2, x1, x2, y1, y2); }
    void keep(FiltBiquad& l, FiltBiquad& r) const;
};

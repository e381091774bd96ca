#pragma once

#include "Common/FiltBiquad.h"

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

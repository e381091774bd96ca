#pragma once

#include "Common/FiltBiquad.h"

// Runs a section in place through its vector path, unless its coefficients
// are an exact identity (every 0 dB design of the cabinet's equalisers and
// shelves), where running it would only add rounding. A skipped section's
// history still follows the signal, so a later design starts seamlessly.
void runCabSection(FiltBiquad& section, float* x, unsigned n);

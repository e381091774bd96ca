#pragma once

// The power spectrum of a captured block: the samples (a copy, windowed by a
// periodic Hann window over all n of them), the real FFT of the largest
// power of two h not above n, scaled by 1/(2h), as 10 log10 |bin|^2 in the
// first h/2 floats of result (bin 0 packs the DC and Nyquist terms). result
// is resized to n/2 floats when its size differs; floats past h/2 keep their
// values. Work buffers are shared by every caller and taken one at a time.
#include "Common/AutoBuffer.h"

namespace qv::tarn {

void powerSpectrum(const float* samples, int n, AutoBuffer& result);

} // namespace qv::tarn

#pragma once

#include <cmath>
#include <cstddef>

namespace testsig {

// |sum h[t] e^(-j pi f t)|: the magnitude response of FIR taps at the
// normalised frequency f (1 = half the rate), in double precision.
template <class Taps>
double firMagnitude(const Taps& taps, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t t = 0; t < taps.size(); ++t) {
        const double phase = -3.141592653589793 * f * static_cast<double>(t);
        re += static_cast<double>(taps[t]) * std::cos(phase);
        im += static_cast<double>(taps[t]) * std::sin(phase);
    }
    return std::hypot(re, im);
}

} // namespace testsig

#pragma once

// The knob value (0..1) at which a rising knob law gives the wanted value,
// by bisection: for tests that need a law's exact output, such as a rate of
// 1 Hz.
namespace testsig {

template <class Law>
float knobFor(float wanted, Law law)
{
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (law(static_cast<float>(mid)) < wanted ? lo : hi) = mid;
    }
    return static_cast<float>(hi);
}

} // namespace testsig

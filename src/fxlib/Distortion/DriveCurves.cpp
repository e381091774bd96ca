/*
 * Derives, in double precision, the constants behind a rational clipper's closed-form integral,
 * and maps a voiced knob through a fixed polyline. A clipper must come from guardedRational()
 * before integral() is used, which reads the derived fields.
 */
#include "Distortion/DriveCurves.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<float, 9> kKnob = {0.0f, 0.09f, 0.18f, 0.35f, 0.5f, 0.65f, 0.82f, 0.91f, 1.0f};
constexpr std::array<float, 9> kPosition = {0.0f, 0.13f, 0.25f, 0.38f, 0.5f, 0.63f, 0.75f, 0.88f, 1.0f};

} // namespace

GuardedRational guardedRational(float pre, float post, float c1, float c2, float d0, float d1, float d2)
{
    GuardedRational g{pre, post, c1, c2, d0, d1, d2};
    // N / D = c2 / d2 + (r1 u + r0) / D, D = d2 (u - p) (u - q): partial fractions.
    const double r1 = c1 - static_cast<double>(c2) * d1 / d2;
    const double r0 = -static_cast<double>(c2) * d0 / d2;
    // D needs two distinct, non-zero real roots. With distortionCurve's numbers p is about 3.156
    // and q about -0.0046; -d1 + root nearly cancels there, which in float would cost q most of
    // its digits.
    const double root = std::sqrt(static_cast<double>(d1) * d1 - 4.0 * static_cast<double>(d2) * d0);
    const double p = (-d1 - root) / (2.0 * d2);
    const double q = (-d1 + root) / (2.0 * d2);
    const double alpha = (r1 * p + r0) / (d2 * (p - q));
    const double beta = (r1 * q + r0) / (d2 * (q - p));
    g.ratio = static_cast<float>(c2 / static_cast<double>(d2));
    g.alpha = static_cast<float>(alpha);
    g.beta = static_cast<float>(beta);
    g.minusInvP = static_cast<float>(-1.0 / p);
    g.minusInvQ = static_cast<float>(-1.0 / q);
    g.postOverPre = post / pre;
    // Above kMaxU integral() goes on as a straight line with this slope in u, matching the held
    // value().
    const double u = GuardedRational::kMaxU;
    g.atMax = static_cast<float>((c1 * u + c2 * u * u) / (d0 + d1 * u + d2 * u * u));
    return g;
}

float voicedKnobMap(float v)
{
    // A knob at 0.265, halfway between 0.18 and 0.35, gives 0.315.
    return polyline(kKnob, kPosition, v);
}

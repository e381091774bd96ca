#pragma once

#include "Common/AudioNonLinearCurve.h"
#include "Common/FastMath.h"
#include "Distortion/Antiderivative.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

// Curves and knob maps shared by several drive models.

// A soft clipper's magnitude law: linear up to the knee, above it
// knee + c (m - knee) / (b (m - knee) + a), which tends to knee + c / b; the
// curve is odd. Written without branches, so a loop over it vectorises.
struct KneeCurve {
    float knee;
    float a, b, c;

    float magnitude(float m) const
    {
        const float over = fastmath::max(m - knee, 0.0f);
        return fastmath::min(m, knee) + c * over / (b * over + a);
    }
    float operator()(float x) const { return value(x); }
    float value(float x) const
    {
        const float m = magnitude(std::fabs(x));
        return fastmath::select(x < 0.0f, -m, m);
    }
    // The value as a quotient: (min(m, knee) D + c over) / D, D = b over + a.
    antiderivative::Fraction fraction(float x) const
    {
        const float m = std::fabs(x);
        const float over = fastmath::max(m - knee, 0.0f);
        const float den = b * over + a;
        const float num = fastmath::min(m, knee) * den + c * over;
        return {fastmath::select(x < 0.0f, -num, num), den};
    }
    // The integral from 0 (even in x).
    float integral(float x) const
    {
        const float m = std::fabs(x);
        const float below = fastmath::min(m, knee);
        const float over = fastmath::max(m - knee, 0.0f);
        return 0.5f * below * below + knee * over + (c / b) * (over - (a / b) * logOnePlus((b / a) * over));
    }
    // Where the curve bends: the scale of the anti-aliasing's short steps.
    float scale() const { return knee; }
};

// The soft clipper of the overdrive family with the 0.9 knee (limit about
// 1.04159): 0.9 + 0.70794576 (m - 0.9) / (5 (m - 0.9) + 1).
inline constexpr KneeCurve kFamilyKnee{0.9f, 1.0f, 5.0f, 0.70794576f};

// The rational clipper sign(x) post (c1 u + c2 u^2) / (d0 + d1 u + d2 u^2),
// u = pre |x|. Its denominator has a root (a pole of the curve) at about
// u = 3.1563, beyond which the curve changes sign; u is held at kMaxU below
// it, so every input, a non-finite one included, gives a finite output.
// Built by guardedRational(), which also readies its integral.
struct GuardedRational {
    static constexpr float kMaxU = 3.0f;

    float pre, post;
    float c1, c2;
    float d0, d1, d2;
    // The integral of (c1 u + c2 u^2) / D(u) from 0: c2/d2 u + alpha ln(1 - u/p)
    // + beta ln(1 - u/q), p and q the roots of D (kept as -1/p and -1/q); the
    // curve at kMaxU; post / pre.
    float ratio = 0.0f, alpha = 0.0f, beta = 0.0f, minusInvP = -1.0f, minusInvQ = 1.0f, atMax = 0.0f;
    float postOverPre = 1.0f;

    float operator()(float x) const { return value(x); }
    float value(float x) const
    {
        // NaN takes the bound too.
        const float u = fastmath::select(pre * std::fabs(x) < kMaxU, pre * std::fabs(x), kMaxU);
        const float y = post * ((c1 * u + c2 * u * u) / (d0 + d1 * u + d2 * u * u));
        return fastmath::select(x >= 0.0f, y, -y);
    }
    // The value as a quotient (the denominator stays above zero, u being held
    // below the pole).
    antiderivative::Fraction fraction(float x) const
    {
        const float u = fastmath::select(pre * std::fabs(x) < kMaxU, pre * std::fabs(x), kMaxU);
        const float y = post * (c1 * u + c2 * u * u);
        return {fastmath::select(x >= 0.0f, y, -y), d0 + d1 * u + d2 * u * u};
    }
    float integral(float x) const
    {
        const float u = pre * std::fabs(x);
        const float m = fastmath::min(u, kMaxU);
        float lp, lq;
        logOnePlusPair(m * minusInvP, m * minusInvQ, lp, lq);
        const float inside = ratio * m + alpha * lp + beta * lq;
        return postOverPre * (inside + atMax * fastmath::max(u - kMaxU, 0.0f));
    }
    // The curve's knee lies near u = 0.005.
    float scale() const { return 0.005f / pre; }
};

GuardedRational guardedRational(float pre, float post, float c1, float c2, float d0, float d1, float d2);

// The distortion curve shared by the basic distortion, the high-gain
// distortion, the mid-boost overdrive and the bass drive (pre and post gains
// set by each).
inline GuardedRational distortionCurve(float pre, float post)
{
    return guardedRational(pre, post, 0.5f, -0.14147711f, 0.0011872788f, 0.2602066f, -0.0825595f);
}

// The transparent overdrive's clipper: c s / (a |s| + b).
struct SoftRationalCurve {
    float a, b, c;

    float value(float s) const { return c * s / (a * std::fabs(s) + b); }
    float integral(float s) const
    {
        const float m = std::fabs(s);
        return (c / a) * (m - (b / a) * logOnePlus((a / b) * m));
    }
    float scale() const { return b / a; }
};

// An asymmetric knee clipper: linear between the lower and upper knee,
// bending toward the upper limit above (with the upper bend's slope) and the
// lower limit below.
struct AsymmetricKneeCurve {
    float upperKnee, upperLimit, upperSlope;
    float lowerKnee, lowerLimit;

    float value(float w) const
    {
        const float a = upperLimit - upperKnee, c = lowerLimit - lowerKnee;
        const float up = fastmath::max(w - upperKnee, 0.0f), down = fastmath::min(w - lowerKnee, 0.0f);
        return fastmath::min(fastmath::max(w, lowerKnee), upperKnee) + up * a / (up * upperSlope + a) + down * c / (down + c);
    }
    float integral(float w) const
    {
        const float a = upperLimit - upperKnee, c = lowerLimit - lowerKnee;
        const float up = fastmath::max(w - upperKnee, 0.0f), down = fastmath::min(w - lowerKnee, 0.0f);
        const float mid = fastmath::min(fastmath::max(w, lowerKnee), upperKnee);
        const float k = a / upperSlope;
        return 0.5f * mid * mid + upperKnee * up + k * (up - k * logOnePlus(up / k)) + lowerKnee * down +
               c * (down - c * logOnePlus(down / c));
    }
    float scale() const { return upperKnee; }
};

// A tube's quartic transfer curve around its working point, as
// AudioNonLinearCurve's biased quartic: t = pre x + bias held to lo..hi,
// y = post (c0 + c1 t + ... + c4 t^4) with c0 carrying the offset removal.
struct TubeQuarticCurve {
    float pre, post, bias, lo, hi;
    float c[5];

    float quartic(float t) const { return c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4]))); }
    float primitive(float t) const
    {
        return t * (c[0] + t * (0.5f * c[1] + t * (c[2] / 3.0f + t * (0.25f * c[3] + t * 0.2f * c[4]))));
    }
    float value(float x) const { return post * quartic(fastmath::min(fastmath::max(pre * x + bias, lo), hi)); }
    float integral(float x) const
    {
        const float t = pre * x + bias;
        const float held = fastmath::min(fastmath::max(t, lo), hi);
        const float outside = quartic(lo) * fastmath::min(t - lo, 0.0f) + quartic(hi) * fastmath::max(t - hi, 0.0f);
        return post / pre * (primitive(held) + outside);
    }
    float scale() const { return 0.05f / pre; }
};

// The biased quartic an AudioNonLinearCurve holds (its gains, bias, limits
// and offset-corrected coefficients).
inline TubeQuarticCurve tubeQuartic(const AudioNonLinearCurve& curve)
{
    return {curve.preGain, curve.postGain, curve.bias, curve.lowerClip, curve.upperClip,
            {curve.c[0], curve.c[1], curve.c[2], curve.c[3], curve.c[4]}};
}

// y at x on the polyline through the points (xs[i], ys[i]), xs rising: linear
// between neighbours, each segment including its upper end; beyond either
// end the end segment's line continues.
inline float polyline(std::span<const float> xs, std::span<const float> ys, float x)
{
    const size_t last = xs.size() - 1;
    size_t i = 0;
    while (i + 1 < last && x > xs[i + 1])
        ++i;
    return ys[i] + (ys[i + 1] - ys[i]) * (x - xs[i]) / (xs[i + 1] - xs[i]);
}

// Quantities that follow one knob position along polylines through shared
// knob positions (a table of a voiced model: one row per quantity).
template <size_t Points, size_t Rows>
struct KnobVoicing {
    std::array<float, Points> at;
    std::array<std::array<float, Points>, Rows> rows;

    float operator()(size_t row, float x) const { return polyline(at, rows[row], x); }
};

// The knob map of the voiced overdrives: a knob position to a voicing
// position, linear through (0, 0), (0.09, 0.13), (0.18, 0.25), (0.35, 0.38),
// (0.5, 0.5), (0.65, 0.63), (0.82, 0.75), (0.91, 0.88), (1, 1).
float voicedKnobMap(float v);

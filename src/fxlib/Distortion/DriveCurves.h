#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/FastMath.h"
#include "Distortion/Antiderivative.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

// Curves and knob maps shared by several drive models.
//
// A curve's value, fraction and integral take a float or a register of
// floats (see antiderivative::lane), each lane taking the float's steps.

// A soft clipper's magnitude law: linear up to the knee, above it
// knee + c (m - knee) / (b (m - knee) + a), which tends to knee + c / b; the
// curve is odd. Written without branches, so a loop over it vectorises.
struct KneeCurve {
    float knee;
    float a, b, c;

    template <class T>
    T magnitude(T m) const
    {
        using namespace antiderivative::lane;
        const T over = max(m - knee, T{});
        return min(m, splat<T>(knee)) + c * over / (b * over + a);
    }
    float operator()(float x) const { return value(x); }
    template <class T>
    T value(T x) const
    {
        using namespace antiderivative::lane;
        const T m = magnitude(abs(x));
        return select<T>(x < 0.0f, -m, m);
    }
    // The value as a quotient: (min(m, knee) D + c over) / D, D = b over + a.
    template <class T>
    antiderivative::FractionOf<T> fraction(T x) const
    {
        using namespace antiderivative::lane;
        const T m = abs(x);
        const T over = max(m - knee, T{});
        const T den = b * over + a;
        const T num = min(m, splat<T>(knee)) * den + c * over;
        return {select<T>(x < 0.0f, -num, num), den};
    }
    // The integral from 0 (even in x).
    template <class T>
    T integral(T x) const
    {
        using namespace antiderivative::lane;
        const T m = abs(x);
        const T below = min(m, splat<T>(knee));
        const T over = max(m - knee, T{});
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
    template <class T>
    T value(T x) const
    {
        using namespace antiderivative::lane;
        // NaN takes the bound too.
        const T u = select<T>(pre * abs(x) < kMaxU, pre * abs(x), splat<T>(kMaxU));
        const T y = post * ((c1 * u + c2 * u * u) / (d0 + d1 * u + d2 * u * u));
        return select<T>(x >= 0.0f, y, -y);
    }
    // The value as a quotient (the denominator stays above zero, u being held
    // below the pole).
    template <class T>
    antiderivative::FractionOf<T> fraction(T x) const
    {
        using namespace antiderivative::lane;
        const T u = select<T>(pre * abs(x) < kMaxU, pre * abs(x), splat<T>(kMaxU));
        const T y = post * (c1 * u + c2 * u * u);
        return {select<T>(x >= 0.0f, y, -y), d0 + d1 * u + d2 * u * u};
    }
    template <class T>
    T integral(T x) const
    {
        using namespace antiderivative::lane;
        const T u = pre * abs(x);
        const T m = min(u, splat<T>(kMaxU));
        T lp, lq;
        logOnePlusPair(m * minusInvP, m * minusInvQ, lp, lq);
        const T inside = ratio * m + alpha * lp + beta * lq;
        return postOverPre * (inside + atMax * max(u - kMaxU, T{}));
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

    template <class T>
    T value(T s) const
    {
        return c * s / (a * antiderivative::lane::abs(s) + b);
    }
    template <class T>
    T integral(T s) const
    {
        const T m = antiderivative::lane::abs(s);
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

    template <class T>
    T value(T w) const
    {
        using namespace antiderivative::lane;
        const float a = upperLimit - upperKnee, c = lowerLimit - lowerKnee;
        const T up = max(w - upperKnee, T{}), down = min(w - lowerKnee, T{});
        return min(max(w, splat<T>(lowerKnee)), splat<T>(upperKnee)) + up * a / (up * upperSlope + a) +
               down * c / (down + c);
    }
    template <class T>
    T integral(T w) const
    {
        using namespace antiderivative::lane;
        const float a = upperLimit - upperKnee, c = lowerLimit - lowerKnee;
        const T up = max(w - upperKnee, T{}), down = min(w - lowerKnee, T{});
        const T mid = min(max(w, splat<T>(lowerKnee)), splat<T>(upperKnee));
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

    template <class T>
    T quartic(T t) const
    {
        return c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4])));
    }
    template <class T>
    T primitive(T t) const
    {
        return t * (c[0] + t * (0.5f * c[1] + t * (c[2] / 3.0f + t * (0.25f * c[3] + t * 0.2f * c[4]))));
    }
    template <class T>
    T value(T x) const
    {
        using namespace antiderivative::lane;
        return post * quartic(min(max(pre * x + bias, splat<T>(lo)), splat<T>(hi)));
    }
    template <class T>
    T integral(T x) const
    {
        using namespace antiderivative::lane;
        const T t = pre * x + bias;
        const T held = min(max(t, splat<T>(lo)), splat<T>(hi));
        const T outside = quartic(lo) * min(t - lo, T{}) + quartic(hi) * max(t - hi, T{});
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

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

// Curves and knob maps shared by several drive models.

// A soft clipper's magnitude law: linear up to the knee, above it
// knee + c (m - knee) / (b (m - knee) + a), which tends to knee + c / b.
struct KneeCurve {
    float knee;
    float a, b, c;

    float magnitude(float m) const
    {
        if (m > knee) {
            const float over = m - knee;
            return knee + c * over / (b * over + a);
        }
        return m;
    }
    // The odd curve: the magnitude law with the sign of x (negative below 0).
    float operator()(float x) const
    {
        const float m = magnitude(x < 0.0f ? -x : x);
        return x < 0.0f ? -m : m;
    }
};

// The soft clipper of the overdrive family with the 0.9 knee (limit about
// 1.04159): 0.9 + 0.70794576 (m - 0.9) / (5 (m - 0.9) + 1).
inline constexpr KneeCurve kFamilyKnee{0.9f, 1.0f, 5.0f, 0.70794576f};

// The rational clipper sign(x) post (c1 u + c2 u^2) / (d0 + d1 u + d2 u^2),
// u = pre |x|. Its denominator has a root (a pole of the curve) at about
// u = 3.1563, beyond which the curve changes sign; u is held at kMaxU below
// it, so every input, a non-finite one included, gives a finite output.
struct GuardedRational {
    static constexpr float kMaxU = 3.0f;

    float pre, post;
    float c1, c2;
    float d0, d1, d2;

    float operator()(float x) const
    {
        float u = pre * (x < 0.0f ? -x : x);
        u = u < kMaxU ? u : kMaxU; // NaN takes the bound too
        const float y = post * ((c1 * u + c2 * u * u) / (d0 + d1 * u + d2 * u * u));
        return x >= 0.0f ? y : -y;
    }
};

// The distortion curve shared by the basic distortion, the high-gain
// distortion, the mid-boost overdrive and the bass drive (pre and post gains
// set by each).
inline constexpr GuardedRational distortionCurve(float pre, float post)
{
    return {pre, post, 0.5f, -0.14147711f, 0.0011872788f, 0.2602066f, -0.0825595f};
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

/*
 * Shapes audio through one of seven fixed transfer curves, sample by sample and with no memory
 * between samples. process scales the input by the pre-gain into out, runs the curve picked by the
 * tube type in place on out, then applies the post-gain. The static functions give one curve each
 * without the gains, through a template that takes the scalar curve as a parameter.
 */
#include "Vantor/src/poweramp/dsp/PowerTube.h"

#include "Vantor/src/common/dsp/TubeCurves.h"

#include <algorithm>
#include <cmath>

namespace qv::vantor::dsp {

namespace {

inline float triodeSoft(float x)
{
    return x / (1.0f + 0.25f * std::fabs(x));
}

inline float triodeCascade(float x)
{
    const float t = cascadeFrontEnd(x, 1.2f);
    const float u = std::fabs(t);
    const float magnitude = 1.0f - 1.0f / (1.0f + u);
    const float s = t < 0.0f ? -magnitude : magnitude;
    // The weight w is 0 at u = 0.8, so the two branches meet there. For t = 1, s is 0.5 and w is
    // 0.1, which gives 0.9 x 0.5 + 0.1 x 1 = 0.55.
    const float w = (u - 0.8f) * 0.1f / 0.2f;
    const float blended = (1.0f - w) * s + w * t;
    return u > 0.8f ? blended : s;
}

// The single-ended pentodes invert: full positive output below -0.4, full
// negative above 0.6.
inline float pentode6L6(float x)
{
    const float r = std::clamp(x, -1.0f, 1.0f);
    if (r <= -0.4f)
        return 1.0f;
    if (r <= -0.2f) {
        // u runs from 0 to 1 over this piece. Neighbouring pieces must agree where they meet: at r
        // = -0.2 this cubic and the next both give about 0.763.
        const float u = (r + 0.4f) / 0.2f;
        return ((-0.040119845f * u - 0.19700451f) * u) * u + 1.0f;
    }
    if (r <= 0.0f)
        return -4.435646f * r + 15.531693f * r * r * r;
    if (r <= 0.6f) {
        const float v = r / 0.6f;
        return ((-0.66138756f * v + 2.3227751f) * v - 2.6613877f) * v;
    }
    return -1.0f;
}

inline float pentodeEL34(float x)
{
    const float r = std::clamp(x, -1.0f, 1.0f);
    if (r <= -0.4f)
        return 1.0f;
    if (r <= -0.2f) {
        const float u = (r + 0.4f) / 0.2f;
        return 1.0f - 0.16666667f * u * u * u;
    }
    if (r <= 0.0f)
        return -5.0f * r + 20.833332f * r * r * r;
    if (r <= 0.6f) {
        const float v = r / 0.6f;
        // Equals (1 - v) cubed minus 1, so it reaches -1 with zero slope at r = 0.6.
        return ((3.0f - v) * v - 3.0f) * v;
    }
    return -1.0f;
}

inline float pushPull6L6(float x)
{
    const float a = std::fabs(x);
    const float curve = a * (4.6130996f + 0.98955643f * a * a) / (1.0f + 6.3231254f * a * a);
    // The curve itself comes to 0.95075 at this knee, so holding that value above it makes no
    // jump; a changed coefficient means working out both constants again.
    const float g = a >= 0.42914906f ? 0.95074886f : curve;
    return x >= 0.0f ? g : -g;
}

inline float pushPullEL34(float x)
{
    const float r = std::clamp(x, -1.0f, 1.0f);
    const float a = std::fabs(r);
    const float curve = a * (5.0790744f - 7.6347256f * a * a) / (1.0f + 3.7873225f * a * a);
    const float g = a >= 0.4f ? 1.0f : curve;
    return r >= 0.0f ? g : -g;
}

template <float (*Curve)(float)>
void applyCurve(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Curve(in[i]);
}

} // namespace

void PowerTube::setSagAmount(float amount)
{
    // An amount of 0.3 stores 0.7; 0.8 or more stops at 0.2.
    sagFactor_ = std::clamp(1.0f - amount, 0.2f, 1.0f);
}

void PowerTube::process(const float* in, float* out, int n)
{
    if (n < 1)
        return;
    const float pre = preGain_;
    // in is read only in this loop. The curve and the post-gain work on out, which lets both be
    // the same array.
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * pre;
    switch (type_) {
    case PowerTubeType::TriodeAsym: processTriodeAsym(out, out, n); break;
    case PowerTubeType::TriodeCascade: processTriodeCascade(out, out, n); break;
    case PowerTubeType::Pentode6L6: process6L6(out, out, n); break;
    case PowerTubeType::PentodeEL34: processEL34(out, out, n); break;
    case PowerTubeType::PushPull6L6: process6L6pushpull(out, out, n); break;
    case PowerTubeType::PushPullEL34: processEL34pushpull(out, out, n); break;
    default: processTriodeSoft(out, out, n); break;
    }
    const float post = postGain_;
    for (int i = 0; i < n; ++i)
        out[i] *= post;
}

void PowerTube::processTriodeSoft(const float* in, float* out, int n)
{
    applyCurve<triodeSoft>(in, out, n);
}

void PowerTube::processTriodeAsym(const float* in, float* out, int n)
{
    applyCurve<asymmetricTriode>(in, out, n);
}

void PowerTube::processTriodeCascade(const float* in, float* out, int n)
{
    applyCurve<triodeCascade>(in, out, n);
}

void PowerTube::process6L6(const float* in, float* out, int n)
{
    applyCurve<pentode6L6>(in, out, n);
}

void PowerTube::processEL34(const float* in, float* out, int n)
{
    applyCurve<pentodeEL34>(in, out, n);
}

void PowerTube::process6L6pushpull(const float* in, float* out, int n)
{
    applyCurve<pushPull6L6>(in, out, n);
}

void PowerTube::processEL34pushpull(const float* in, float* out, int n)
{
    applyCurve<pushPullEL34>(in, out, n);
}

} // namespace qv::vantor::dsp

/*
 * Evaluates transfer curves sample by sample or with vector routines, from coefficients that the
 * setters store beforehand. The unbiased rationals shape the magnitude and put the sign back,
 * while the biased forms run gain, bias and clip first and then a rational or polynomial. The
 * biased vector forms share one front end and its work buffers, so their steps depend on which
 * buffer is still free. Setters don't record which curve they were meant for: the caller must pair
 * each with the matching process call.
 */
#include "Common/shapers/AudioNonLinearCurve.h"

#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <cmath>

// The scalar forms evaluate in the order of the vector routines, so the two
// forms agree.

void AudioNonLinearCurve::clear()
{
    // Set new coefficients before the next rationalProcess: with d0..d2 at 0 its denominator is 0.
    c[0] = c[1] = c[2] = 0.0f;
    d[0] = d[1] = d[2] = 0.0f;
}

void AudioNonLinearCurve::setRational(float pre, float post, float c0, float c1, float c2, float d0, float d1,
                                      float d2)
{
    preGain = pre;
    postGain = post;
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
    d[0] = d0;
    d[1] = d1;
    d[2] = d2;
}

void AudioNonLinearCurve::setRational3(float pre, float post, float c0, float c1, float c2, float c3, float d0,
                                       float d1, float d2, float d3)
{
    setRational(pre, post, c0, c1, c2, d0, d1, d2);
    c[3] = c3;
    d[3] = d3;
}

void AudioNonLinearCurve::setBiasedFrame(float pre, float post, float newBias, float lower, float upper)
{
    preGain = pre;
    postGain = post;
    bias = newBias;
    lowerClip = lower;
    upperClip = upper;
}

void AudioNonLinearCurve::setRationalBias(float pre, float post, float newBias, float lower, float upper, float c0,
                                          float c1, float d0, float d1, float d2)
{
    setBiasedFrame(pre, post, newBias, lower, upper);
    c[0] = c0;
    c[1] = c1;
    d[0] = d0;
    d[1] = d1;
    d[2] = d2;
}

void AudioNonLinearCurve::setPoly3Bias(float pre, float post, float newBias, float lower, float upper, float c0,
                                       float c1, float c2, float c3)
{
    setBiasedFrame(pre, post, newBias, lower, upper);
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
    c[3] = c3;
}

void AudioNonLinearCurve::setPoly4Bias(float pre, float post, float newBias, float lower, float upper, float c0,
                                       float c1, float c2, float c3, float c4)
{
    // c[0] to c[3] and the bias must be in place, and c[4] too, before the offset is worked out,
    // since quarticAt reads all five coefficients.
    setPoly3Bias(pre, post, newBias, lower, upper, c0, c1, c2, c3);
    c[4] = c4;
    poly4UpdateDC();
}

float AudioNonLinearCurve::quarticAt(float u) const
{
    const float a = u * c[1] + c[0];
    const float b = u * u;
    // The terms are grouped as cubicInPlace and vDSP_poly4BiasProcess add them; regrouping would
    // change the rounding of one form only.
    const float sum = (b * c[3]) * u + (b * c[2] + a);
    return sum + (b * b) * c[4];
}

void AudioNonLinearCurve::poly4UpdateDC()
{
    poly4UpdateDCtoTargetBias(bias);
}

void AudioNonLinearCurve::poly4UpdateDCtoTargetBias(float b)
{
    // c0 is a plain added term, so taking off the curve's value at b brings that value to 0 up to
    // rounding: with c0 = 0.4 and a value of 0.3 at b, c0 becomes 0.1. A second call at the same b
    // changes next to nothing. b is used unclipped, so the zero reaches the output only if b lies
    // within the clip range.
    c[0] = c[0] - quarticAt(b);
}

void AudioNonLinearCurve::poly4SetCurve(int index)
{
    if (index < 0 || index >= static_cast<int>(preampTubeCurves.size()))
        return;
    preampTube = &preampTubeCurves[static_cast<size_t>(index)];
    const float* v = preampTube->values;
    // A copy, so that the offset removal moves this object's c0 and not the shared table's;
    // choosing the tube again starts from the table's c0.
    std::copy_n(v, 5, c);
    lowerClip = v[5];
    upperClip = v[6];
    poly4UpdateDC();
}

void AudioNonLinearCurve::rationalSetCurve(int index)
{
    if (index < 0 || index >= static_cast<int>(powerTubeCurves.size()))
        return;
    powerTube = &powerTubeCurves[static_cast<size_t>(index)];
    const float* v = powerTube->values;
    // The row has no c2, so d0 follows c1 directly. Unlike the preamp tubes, no offset is removed:
    // with the 6V6GT row and bias 0, rationalBiasProcess turns a zero input into 0.492 x postGain.
    c[0] = v[0];
    c[1] = v[1];
    d[0] = v[2];
    d[1] = v[3];
    d[2] = v[4];
    lowerClip = v[5];
    upperClip = v[6];
}

void AudioNonLinearCurve::cubic8Set(const float (*table)[8][4], const float (*points)[7])
{
    // Only the pointers are kept, so both tables must stay alive as long as cubic8Process may run.
    segments = table;
    breakpoints = points;
}

float AudioNonLinearCurve::clipped(float x) const
{
    // The limits apply to the biased value, not to the input: with gain 2, bias 0.1 and an upper
    // limit of 1, an input of 0.6 becomes 1.3 and is held at 1.
    const float u = x * preGain + bias;
    return u < lowerClip ? lowerClip : (u > upperClip ? upperClip : u);
}

void AudioNonLinearCurve::rationalProcess(const float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const float u = std::fabs(in[i]) * preGain;
        const float u2 = u * u;
        const float num = u2 * c[2] + (u * c[1] + c[0]);
        const float den = u2 * d[2] + (u * d[1] + d[0]);
        const float y = num / den * postGain;
        // Restoring the sign makes the curve odd: with c = {0, 1, 0}, d = {1, 1, 0} and unit
        // gains, -1 gives 1 / 2 and so -0.5. A nonzero c0 makes the output jump where the input
        // changes sign.
        out[i] = in[i] >= 0.0f ? y : -y;
    }
}

void AudioNonLinearCurve::vDSP_rationalProcess(const float* in, float* out, unsigned n)
{
    float* sign = work[0].resizeTo(static_cast<int>(n));
    float* u = work[1].resizeTo(static_cast<int>(n));
    float* num = work[2].resizeTo(static_cast<int>(n));
    float* u2 = work[3].resizeTo(static_cast<int>(n));
    float* den = work[4].resizeTo(static_cast<int>(n));
    float* y = work[5].resizeTo(static_cast<int>(n));
    // With limit 0 and constant 1 this yields +1 for inputs from 0 up and -1 below, matching the
    // scalar test.
    vdsp::vlim(in, 1, 0.0f, 1.0f, sign, 1, n);
    vdsp::vabs(in, 1, u, 1, n);
    vdsp::vsmul(u, 1, preGain, u, 1, n);
    vdsp::vsmsa(u, 1, c[1], c[0], num, 1, n);
    vdsp::vsq(u, 1, u2, 1, n);
    vdsp::vsma(u2, 1, c[2], num, 1, num, 1, n);
    vdsp::vsmsa(u, 1, d[1], d[0], den, 1, n);
    vdsp::vsma(u2, 1, d[2], den, 1, den, 1, n);
    // The divisor comes first in vdiv, so this is num / den.
    vdsp::vdiv(den, 1, num, 1, y, 1, n);
    vdsp::vsmul(y, 1, postGain, y, 1, n);
    vdsp::vmul(y, 1, sign, 1, out, 1, n);
}

void AudioNonLinearCurve::rational3Process(const float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const float u = std::fabs(in[i]) * preGain;
        const float u2 = u * u;
        const float u3 = u2 * u;
        const float num = u3 * c[3] + (u2 * c[2] + (u * c[1] + c[0]));
        const float den = u3 * d[3] + (u2 * d[2] + (u * d[1] + d[0]));
        // For large u the cubic terms dominate and the output nears c3 / d3 x postGain, if d3 is
        // not 0.
        const float y = num / den * postGain;
        out[i] = in[i] >= 0.0f ? y : -y;
    }
}

void AudioNonLinearCurve::rationalBiasProcess(const float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        // No sign is split off here, so the two halves of the wave may be shaped differently.
        const float u = clipped(in[i]);
        const float num = u * c[1] + c[0];
        const float den = (u * u) * d[2] + (u * d[1] + 1.0f);
        out[i] = num / den * postGain;
    }
}

float* AudioNonLinearCurve::biasedAndClipped(const float* in, unsigned n)
{
    // The callers and cubicInPlace use work[1] to work[3] without sizing them, so this has to run
    // before they do.
    for (int k = 0; k < 4; ++k)
        work[k].resizeTo(static_cast<int>(n));
    float* t = work[0].data;
    vdsp::vsmul(in, 1, preGain, t, 1, n);
    vdsp::vsadd(t, 1, bias, t, 1, n);
    vdsp::vclip(t, 1, lowerClip, upperClip, t, 1, n);
    return t;
}

void AudioNonLinearCurve::vDSP_rationalBiasProcess(const float* in, float* out, unsigned n)
{
    float* t = biasedAndClipped(in, n);
    float *num = work[1].data, *den = work[2].data, *t2 = work[3].data;
    vdsp::vsmsa(t, 1, c[1], c[0], num, 1, n);
    vdsp::vsmsa(t, 1, d[1], 1.0f, den, 1, n);
    vdsp::vsq(t, 1, t2, 1, n);
    vdsp::vsma(t2, 1, d[2], den, 1, den, 1, n);
    vdsp::vdiv(den, 1, num, 1, num, 1, n);
    // out is first written here, after in has been fully read, which lets the two be the same
    // array.
    vdsp::vsmul(num, 1, postGain, out, 1, n);
}

void AudioNonLinearCurve::poly3BiasProcess(const float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const float u = clipped(in[i]);
        const float b = u * u;
        out[i] = ((b * c[3]) * u + (b * c[2] + (u * c[1] + c[0]))) * postGain;
    }
}

void AudioNonLinearCurve::cubicInPlace(float* t, unsigned n)
{
    float *a = work[1].data, *b = work[2].data;
    // Both a and b must be complete before t is overwritten by the cubic term, because they are
    // built from the original t.
    vdsp::vsmsa(t, 1, c[1], c[0], a, 1, n);
    vdsp::vsq(t, 1, b, 1, n);
    vdsp::vsma(b, 1, c[2], a, 1, a, 1, n);
    vdsp::vsmul(b, 1, c[3], b, 1, n);
    vdsp::vmul(b, 1, t, 1, t, 1, n);
    vdsp::vadd(t, 1, a, 1, t, 1, n);
}

void AudioNonLinearCurve::vDSP_poly3BiasProcess(const float* in, float* out, unsigned n)
{
    float* t = biasedAndClipped(in, n);
    cubicInPlace(t, n);
    vdsp::vsmul(t, 1, postGain, out, 1, n);
}

void AudioNonLinearCurve::poly4BiasProcess(const float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = quarticAt(clipped(in[i])) * postGain;
}

void AudioNonLinearCurve::vDSP_poly4BiasProcess(const float* in, float* out, unsigned n)
{
    float* t = biasedAndClipped(in, n);
    float* q = work[3].data;
    // The fourth power has to be taken before cubicInPlace replaces t, and it sits in work[3], the
    // one buffer of the four that cubicInPlace leaves alone.
    vdsp::vsq(t, 1, q, 1, n);
    vdsp::vsq(q, 1, q, 1, n);
    cubicInPlace(t, n);
    vdsp::vsmul(q, 1, c[4], q, 1, n);
    vdsp::vadd(t, 1, q, 1, t, 1, n);
    vdsp::vsmul(t, 1, postGain, out, 1, n);
}

void AudioNonLinearCurve::cubic8Process(const float* in, float* out, unsigned n)
{
    if (segments == nullptr || breakpoints == nullptr) {
        std::fill_n(out, n, 0.0f);
        return;
    }
    const float* b = *breakpoints;
    for (unsigned i = 0; i < n; ++i) {
        float x = in[i];
        // Beyond the range the curve stays flat: an input of 3 gives the same output as 1.
        if (x >= 1.0f)
            x = 1.0f;
        else if (x <= -1.0f)
            x = -1.0f;
        // The number of breakpoints below x, by bisection of the seven.
        int s;
        // Three strict comparisons pick one of eight rows, so an x equal to a breakpoint belongs
        // to the row below it: x = b[3] gives row 3, and a value just above it row 4.
        if (x > b[3])
            s = x > b[5] ? (x > b[6] ? 7 : 6) : (x > b[4] ? 5 : 4);
        else
            s = x > b[1] ? (x > b[2] ? 3 : 2) : (x > b[0] ? 1 : 0);
        const float* r = (*segments)[s];
        const float x2 = x * x;
        // These rows start with the cubic coefficient, the reverse of c, which starts with the
        // constant.
        out[i] = ((r[0] * (x2 * x) + r[1] * x2) + r[2] * x) + r[3];
    }
}

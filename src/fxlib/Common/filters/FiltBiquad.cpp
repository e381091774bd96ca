#include "Common/filters/FiltBiquad.h"

#include <algorithm>
#include <cmath>

float clampBelowNyquist(float freq, float rate)
{
    return std::min(freq, rate * 0.49f);
}

namespace {

struct Cookbook {
    float A, w0, sinw, cosw;
};

Cookbook cookbook(float gainDb, float freq, float rate)
{
    Cookbook c{};
    // 0 dB (the plain low- and high-passes) needs no power: 10^0 is 1 exactly.
    c.A = gainDb == 0.0f ? 1.0f : std::pow(10.0f, gainDb / 40.0f);
    const float f = clampBelowNyquist(freq, rate);
    c.w0 = (LibCommon::pi + LibCommon::pi) * f / rate;
    sincosf(c.w0, &c.sinw, &c.cosw);
    return c;
}

// What both shelves are built from: A, cos w0 and 2 sqrt(A) alpha, with the
// slope S = q / 4.
struct Shelf {
    float A, cs, sA2;
};

Shelf shelf(float gainDb, float freq, float q, float rate)
{
    const Cookbook c = cookbook(gainDb, freq, rate);
    const float A = c.A;
    const float S = q * 0.25f;
    const float alpha = (c.sinw / 2.0f) * std::sqrt((A + 1.0f / A) * (1.0f / S - 1.0f) + 2.0f);
    return {A, c.cosw, 2.0f * std::sqrt(A) * alpha};
}

} // namespace

void FiltBiquad::clear()
{
    a0 = 1.0f;
    a1 = a2 = 0.0f;
    b0 = 1.0f;
    b1 = b2 = 0.0f;
    s1 = s2 = 0.0f;
    fixPkOmega = fixPkAlpha = fixPkCos = 0.0f;
    fixPkGain = 0.0f;
    frequency = 60.0f;
    vectorThreshold = 40.0f;
    const float pass[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::copy(pass, pass + 5, vectorCoeffs);
    std::fill(vectorHistory, vectorHistory + 4, 0.0f);
}

void FiltBiquad::clearBuffer()
{
    s1 = s2 = 0.0f;
}

void FiltBiquad::clearHistory()
{
    s1 = s2 = 0.0f;
    std::fill(vectorHistory, vectorHistory + 4, 0.0f);
}

void FiltBiquad::clearHistoryIfNonFinite()
{
    bool finite = std::isfinite(s1) && std::isfinite(s2);
    for (float h : vectorHistory)
        finite = finite && std::isfinite(h);
    if (!finite)
        clearHistory();
}

void FiltBiquad::store(float nb0, float nb1, float nb2, float na0, float na1, float na2)
{
    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
    a0 = 1.0f;
    keepPolesInside(a1, a2);
    setBiQuadCoefForVDSP();
}

void keepPolesInside(float& a1, float& a2)
{
    // Stable exactly when a2 < 1 and 1 + a2 > |a1|, evaluated on the float
    // values themselves (in double, where their sums are exact). A corner far
    // below the rate (20 Hz at 768 kHz) leaves these margins under one step
    // of a float, and the rounding can land a pole on or just outside the
    // unit circle. The fewest steps that bring it back inside are taken; a
    // stable design is left as it is, bit for bit.
    if (!std::isfinite(a1) || !std::isfinite(a2))
        return;
    if (!(a2 < 1.0f))
        a2 = std::nextafter(1.0f, 0.0f);
    for (int step = 0; step < 64 && !(1.0 + static_cast<double>(a2) > std::fabs(static_cast<double>(a1))); ++step)
        a1 = std::nextafter(a1, 0.0f);
}

void FiltBiquad::setLP(float gainDb, float freq, float q, float rate)
{
    const Cookbook c = cookbook(gainDb, freq, rate);
    const float alpha = c.sinw / (2.0f * q);
    const float k = 1.0f - c.cosw;
    store(c.A * k / 2.0f, c.A * k, c.A * k / 2.0f, 1.0f + alpha, -2.0f * c.cosw, 1.0f - alpha);
    frequency = freq;
}

void FiltBiquad::setHP(float gainDb, float freq, float q, float rate)
{
    const Cookbook c = cookbook(gainDb, freq, rate);
    const float alpha = c.sinw / (2.0f * q);
    const float k = 1.0f + c.cosw;
    store(c.A * k / 2.0f, -(c.A * k), c.A * k / 2.0f, 1.0f + alpha, -2.0f * c.cosw, 1.0f - alpha);
    frequency = freq;
}

void FiltBiquad::setBP(float gainDb, float freq, float q, float rate)
{
    const Cookbook c = cookbook(gainDb, freq, rate);
    const float alpha = c.sinw / (2.0f * q);
    store(c.A * alpha, 0.0f, -(c.A * alpha), 1.0f + alpha, -2.0f * c.cosw, 1.0f - alpha);
    frequency = freq;
}

void FiltBiquad::designPeak(float A, float alpha, float cosw)
{
    store(1.0f + alpha * A, -2.0f * cosw, 1.0f - alpha * A, 1.0f + alpha / A, -2.0f * cosw, 1.0f - alpha / A);
}

void FiltBiquad::setPK(float gainDb, float freq, float q, float rate)
{
    setPK(peakShape(gainDb, freq, rate), q);
}

FiltBiquad::PeakShape FiltBiquad::peakShape(float gainDb, float freq, float rate)
{
    const Cookbook c = cookbook(gainDb, freq, rate);
    return {c.A, c.sinw, c.cosw, freq};
}

void FiltBiquad::setPK(const PeakShape& shape, float q)
{
    designPeak(shape.A, shape.sinw / (2.0f * q), shape.cosw);
    frequency = shape.freq;
}

void FiltBiquad::setLS(float gainDb, float freq, float q, float rate)
{
    const auto [A, cs, sA2] = shelf(gainDb, freq, q, rate);
    store(A * ((A + 1.0f) - (A - 1.0f) * cs + sA2), 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs),
          A * ((A + 1.0f) - (A - 1.0f) * cs - sA2), (A + 1.0f) + (A - 1.0f) * cs + sA2,
          -2.0f * ((A - 1.0f) + (A + 1.0f) * cs), (A + 1.0f) + (A - 1.0f) * cs - sA2);
    frequency = freq;
}

void FiltBiquad::setHS(float gainDb, float freq, float q, float rate)
{
    const auto [A, cs, sA2] = shelf(gainDb, freq, q, rate);
    store(A * ((A + 1.0f) + (A - 1.0f) * cs + sA2), -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs),
          A * ((A + 1.0f) + (A - 1.0f) * cs - sA2), (A + 1.0f) - (A - 1.0f) * cs + sA2,
          2.0f * ((A - 1.0f) - (A + 1.0f) * cs), (A + 1.0f) - (A - 1.0f) * cs - sA2);
    frequency = freq;
}

void FiltBiquad::setSH(float lowGain, float highGain, float freq, float rate)
{
    const float r = std::sqrt(lowGain * highGain);
    const float d = lowGain * lowGain + highGain * highGain - 2.0f * r * r;
    float h = 0.0f;
    if (d != 0.0f) {
        const float h0 = (highGain * highGain - lowGain * lowGain) / d;
        const float s = h0 > 0.0f ? 1.0f : -1.0f;
        h = h0 - s * std::sqrt(h0 * h0 - 1.0f);
    }
    const float x = (freq / rate) * LibCommon::pi * 0.5f;
    const float k = std::sin(x - 0.25f * LibCommon::pi) / std::sin(x + 0.25f * LibCommon::pi);
    const float p = ((lowGain - highGain) * h + (lowGain + highGain)) * 0.5f;
    const float m = ((lowGain + highGain) * h + (lowGain - highGain)) * 0.5f;
    const float t = k * h + 1.0f;
    b0 = (k * m + p) / t;
    b1 = (p * k + m) / t;
    b2 = 0.0f;
    a1 = (k + h) / t;
    a2 = 0.0f;
    a0 = 1.0f;
    setBiQuadCoefForVDSP();
}

void FiltBiquad::setCoeffs(float nb0, float nb1, float nb2, float na1, float na2)
{
    b0 = nb0;
    b1 = nb1;
    b2 = nb2;
    a1 = na1;
    a2 = na2;
    a0 = 1.0f;
    setBiQuadCoefForVDSP();
}

void FiltBiquad::setFixPK(float freq, float q, float rate)
{
    const float f = clampBelowNyquist(freq, rate);
    fixPkOmega = f * (LibCommon::pi + LibCommon::pi) / rate;
    float sinw = 0.0f;
    sincosf(fixPkOmega, &sinw, &fixPkCos);
    fixPkAlpha = sinw / (2.0f * q);
    frequency = freq;
}

void FiltBiquad::setFixPKGain(float gainDb)
{
    fixPkGain = fixPkGain + (gainDb - fixPkGain) * 0.01f;
    designPeak(std::pow(10.0f, fixPkGain / 40.0f), fixPkAlpha, fixPkCos);
}

void FiltBiquad::setBiQuadCoefForVDSP()
{
    vectorCoeffs[0] = b0;
    vectorCoeffs[1] = b1;
    vectorCoeffs[2] = b2;
    vectorCoeffs[3] = a1;
    vectorCoeffs[4] = a2;
}

void FiltBiquad::process(const float* in, float* out, unsigned n)
{
    // tick's arithmetic with the state in locals, which out cannot alias.
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float z1 = s1, z2 = s2;
    for (unsigned i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = c0 * x + z1;
        z1 = c1 * x + z2 - d1 * y;
        z2 = c2 * x - d2 * y;
        out[i] = y;
    }
    s1 = z1;
    s2 = z2;
}

void FiltBiquad::vDSP_process(const float* in, float* out, unsigned n)
{
    if (vectorThreshold > frequency) {
        process(in, out, n);
        return;
    }
    // vdsp::deq22's recurrence in place: the carried history stands for the
    // two samples before the block, so no copy through work buffers is
    // needed, and the state in locals stays in registers (out cannot alias it).
    Sampler s = sampler();
    for (unsigned i = 0; i < n; ++i)
        out[i] = s.stepVector(in[i]);
    keepState(s);
}

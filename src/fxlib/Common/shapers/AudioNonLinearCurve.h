#pragma once

#include "Common/AutoBuffer.h"
#include "Common/LibCommon.h"

#include <array>

// One tube-curve entry: its name and its seven values (preamp tubes: c0..c4,
// lower clip, upper clip; power tubes: c0, c1, d0, d1, d2, lower, upper).
struct TubeCurveEntry {
    const char* name;
    const float* values;
};

// Five preamp triodes as quartic polynomials, six power tubes as rational curves.
extern const std::array<TubeCurveEntry, 5> preampTubeCurves;
extern const std::array<TubeCurveEntry, 6> powerTubeCurves;

// A memoryless waveshaper holding one transfer curve: a rational function
// (odd, or biased and clipped), a cubic or quartic polynomial around a bias
// point, or an eight-segment cubic, with a gain before and after it. The
// rational, polynomial and tube setters share the coefficient fields; the
// process call decides how they are read. The vDSP_ forms compute the same
// curves with vector routines (equal up to rounding) and resize their work
// buffers to the block. Every block call takes (in, out, n); out may equal in.
class AudioNonLinearCurve : public LibCommon {
public:
    AudioNonLinearCurve() = default;

    // c0..c2 and d0..d2 to 0; c3, c4, d3 and the gains stay.
    void clear();
    void setRational(float pre, float post, float c0, float c1, float c2, float d0, float d1, float d2);
    void setRational3(float pre, float post, float c0, float c1, float c2, float c3, float d0, float d1, float d2,
                      float d3);
    // d0 is stored but the biased rational's constant denominator term is 1.
    void setRationalBias(float pre, float post, float bias, float lower, float upper, float c0, float c1, float d0,
                         float d1, float d2);
    void setPoly3Bias(float pre, float post, float bias, float lower, float upper, float c0, float c1, float c2,
                      float c3);
    // Stores all, then removes the offset at the bias point.
    void setPoly4Bias(float pre, float post, float bias, float lower, float upper, float c0, float c1, float c2,
                      float c3, float c4);
    // Moves c0 so that the quartic passes through 0 at the bias (or at b).
    void poly4UpdateDC();
    void poly4UpdateDCtoTargetBias(float b);
    // Preamp tube 0..4 (then its offset at the current bias removed); power
    // tube 0..5 (c2 unchanged). Other indices change nothing.
    void poly4SetCurve(int index);
    void rationalSetCurve(int index);
    // A new bias moves the quartic's offset only at the next poly4UpdateDC.
    void setBias(float v) { bias = v; }
    void setPreGain(float v) { preGain = v; }
    void setPostGain(float v) { postGain = v; }
    // Remembers the caller's tables: eight rows r (out = r0 x^3 + r1 x^2 +
    // r2 x + r3) and the seven ascending breakpoints between them.
    void cubic8Set(const float (*table)[8][4], const float (*breakpoints)[7]);

    void rationalProcess(const float* in, float* out, unsigned n);
    void vDSP_rationalProcess(const float* in, float* out, unsigned n);
    void rational3Process(const float* in, float* out, unsigned n);
    void rationalBiasProcess(const float* in, float* out, unsigned n);
    void vDSP_rationalBiasProcess(const float* in, float* out, unsigned n);
    void poly3BiasProcess(const float* in, float* out, unsigned n);
    void vDSP_poly3BiasProcess(const float* in, float* out, unsigned n);
    void poly4BiasProcess(const float* in, float* out, unsigned n);
    void vDSP_poly4BiasProcess(const float* in, float* out, unsigned n);
    // Without tables the output is silent.
    void cubic8Process(const float* in, float* out, unsigned n);

    float c[5] = {};
    float d[4] = {};
    float preGain = 1.0f;
    float bias = 0.0f;
    float postGain = 1.0f;
    float lowerClip = -1.0f, upperClip = 1.0f;
    const float (*segments)[8][4] = nullptr;
    const float (*breakpoints)[7] = nullptr;
    AutoBuffer work[6];
    const TubeCurveEntry* preampTube = nullptr;
    const TubeCurveEntry* powerTube = nullptr;

private:
    // What the biased forms share: both gains, the bias point and the clip range.
    void setBiasedFrame(float pre, float post, float newBias, float lower, float upper);
    float clipped(float x) const;
    // The biased forms' front end: the four work buffers sized to n, the
    // first holding clip(in x preGain + bias).
    float* biasedAndClipped(const float* in, unsigned n);
    // t = c0 + c1 t + c2 t^2 + c3 t^3 by the vector routines, with the second
    // and third work buffers (sized by biasedAndClipped) for the terms.
    void cubicInPlace(float* t, unsigned n);
    float quarticAt(float u) const;
};

#pragma once

#include "Common/LibCommon.h"

#include <cmath>

// First-order low-pass, high-pass and DC blocker, also a one-value smoother.
// The three block filters and the smoother share x1/y1: one object serves
// one purpose.
class FiltOnePole : public LibCommon {
public:
    FiltOnePole() = default;

    void clear();
    // The shared state (previous input and output) to silence; the
    // coefficients stay.
    void clearState()
    {
        x1 = 0.0f;
        y1 = 0.0f;
    }
    // The input and output memories to 0 when either is not finite; the
    // design and a finite state stay.
    void clearStateIfNonFinite()
    {
        if (!std::isfinite(x1) || !std::isfinite(y1))
            x1 = y1 = 0.0f;
    }
    void setB0(float v) { b0 = v; }
    void setA1(float v) { a1 = v; }
    void setGain(float v) { gain = v; }
    void DCBlockSet(float r) { dcPole = r; }
    void setPole(float p);
    // Recomputes the low-pass from the stored cutoff at the rate given.
    void setSampleRate(float rate);
    // Designs at the rate passed in: the effect's own.
    void setLPF(float freq, float rate);
    void setHPF(float freq, float rate);
    void DCBlockSetFc(float freq, float rate);
    void setSmoothCoeff(float k) { b0 = k; }
    void setSmoothState(float s) { y1 = s; }
    float processSmooth(float target)
    {
        y1 = y1 + (target - y1) * b0;
        return y1;
    }

    void process(const float* in, float* out, unsigned n);
    void LPF_Process(const float* in, float* out, unsigned n) { process(in, out, n); }
    void HPF_Process(const float* in, float* out, unsigned n);
    void DCBlockProcess(const float* in, float* out, unsigned n);

    // The low-pass, the high-pass and the DC blocker held in locals, for
    // loops that run filters in series sample by sample (see
    // FiltBiquad::Sampler): n steps give LPF_Process's, HPF_Process's or
    // DCBlockProcess's outputs bit for bit; keepState() stores the state back.
    struct LowPassSampler {
        float b0, a1, y1;
        float step(float x)
        {
            y1 = b0 * x - a1 * y1;
            return y1;
        }
    };
    struct HighPassSampler {
        float hpCoeff, x1, y1;
        float step(float x)
        {
            y1 = hpCoeff * (y1 + x - x1);
            x1 = x;
            return y1;
        }
    };
    struct DCBlockSampler {
        float dcPole, x1, y1;
        float step(float x)
        {
            const float y = x - x1 + dcPole * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };
    LowPassSampler lowPassSampler() const { return {b0, a1, y1}; }
    DCBlockSampler dcBlockSampler() const { return {dcPole, x1, y1}; }
    HighPassSampler highPassSampler() const { return {hpCoeff, x1, y1}; }
    void keepState(const LowPassSampler& s) { y1 = s.y1; }
    void keepState(const HighPassSampler& s)
    {
        x1 = s.x1;
        y1 = s.y1;
    }
    void keepState(const DCBlockSampler& s)
    {
        x1 = s.x1;
        y1 = s.y1;
    }

    float gain = 1.0f;
    float b0 = 1.0f;
    float a1 = 0.0f;
    float dcPole = 0.0f;
    float hpCoeff = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float cutoff = 100.0f;
};

// exp(-2 pi freq / rate) in single precision: the pole of a one-pole filter
// with cutoff freq at the rate given.
float onePolePole(float freq, float rate);

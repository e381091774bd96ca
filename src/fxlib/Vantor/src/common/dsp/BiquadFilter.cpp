#include "Vantor/src/common/dsp/BiquadFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace Vantor::Common::DSP {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Shorter blocks run the virtual per-sample path, so a first-order section
// keeps its own recursion there.
constexpr int kBlockPathMinimum = 32;

} // namespace

void BiquadFilter::reset()
{
    x1_ = x2_ = y1_ = y2_ = 0.0f;
}

void BiquadFilter::resetCoeff()
{
    b0_ = 1.0f;
    b1_ = b2_ = a1_ = a2_ = 0.0f;
}

void BiquadFilter::configure(Type type, float freqHz, float Q, float gainDb, float sampleRate)
{
    const float f = std::clamp(freqHz, 20.0f, 20000.0f);
    const float w0 = kTwoPi * f / sampleRate;
    const float s = std::sin(w0);
    const float c = std::cos(w0);
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float alpha = s / (2.0f * std::clamp(Q, 0.1f, 10.0f));
    const float rootA = std::sqrt(A);

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    switch (type) {
    case LowPass:
        b0 = (1.0f - c) / 2.0f;
        b1 = 1.0f - c;
        b2 = (1.0f - c) / 2.0f;
        a0 = 1.0f + alpha;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case HighPass:
        b0 = (1.0f + c) / 2.0f;
        b1 = -(1.0f + c);
        b2 = (1.0f + c) / 2.0f;
        a0 = 1.0f + alpha;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case BandPass:
        b0 = alpha;
        b1 = 0.0f;
        b2 = -alpha;
        a0 = 1.0f + alpha;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case Notch:
        b0 = 1.0f;
        b1 = -2.0f * c;
        b2 = 1.0f;
        a0 = 1.0f + alpha;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case Peaking:
        b0 = 1.0f + alpha * A;
        b1 = -2.0f * c;
        b2 = 1.0f - alpha * A;
        a0 = 1.0f + alpha / A;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha / A;
        break;
    case LowShelf:
        b0 = A * ((A + 1.0f) - (A - 1.0f) * c + 2.0f * rootA * alpha);
        b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
        b2 = A * ((A + 1.0f) - (A - 1.0f) * c - 2.0f * rootA * alpha);
        a0 = (A + 1.0f) + (A - 1.0f) * c + 2.0f * rootA * alpha;
        a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
        a2 = (A + 1.0f) + (A - 1.0f) * c - 2.0f * rootA * alpha;
        break;
    case HighShelf:
        b0 = A * ((A + 1.0f) + (A - 1.0f) * c + 2.0f * rootA * alpha);
        b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
        b2 = A * ((A + 1.0f) + (A - 1.0f) * c - 2.0f * rootA * alpha);
        a0 = (A + 1.0f) - (A - 1.0f) * c + 2.0f * rootA * alpha;
        a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
        a2 = (A + 1.0f) - (A - 1.0f) * c - 2.0f * rootA * alpha;
        break;
    }
    a0_ = a0;
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

float BiquadFilter::process(float x)
{
    const float y = recursion(x, x1_, x2_, y1_, y2_);
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void BiquadFilter::processBlock(const float* in, float* out, int n)
{
    if (n < kBlockPathMinimum) {
        for (int i = 0; i < n; ++i)
            out[i] = process(in[i]);
        return;
    }
    processBlockVDSP(in, out, n);
}

void BiquadFilter::processBlockVDSP(const float* in, float* out, int n)
{
    if (b0_ == 1.0f && b1_ == 0.0f && b2_ == 0.0f && a1_ == 0.0f && a2_ == 0.0f) {
        // A bypassed slot: the output is the input, the history follows it.
        x2_ = y2_ = in[n - 2];
        x1_ = y1_ = in[n - 1];
        if (in != out)
            std::copy(in, in + n, out);
        return;
    }
    const float b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = ((b0 * x + b1 * x1) + (b2 * x2 - a2 * y2)) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
}

float BiquadFilter::getFrequencyResponse(float freqHz, float sampleRate) const
{
    const float w = kTwoPi * freqHz / sampleRate;
    const std::complex<float> z1 = std::polar(1.0f, -w);
    const std::complex<float> z2 = std::polar(1.0f, -2.0f * w);
    const std::complex<float> numerator = b0_ + b1_ * z1 + b2_ * z2;
    const std::complex<float> denominator = 1.0f + a1_ * z1 + a2_ * z2;
    return std::abs(numerator) / std::abs(denominator);
}

} // namespace Vantor::Common::DSP

#include "Modulation/FxVoodooMicroVibe.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Speed", .defaultValue = 0.4f},
    {.name = "Intensity", .defaultValue = 0.6f},
};

} // namespace

FxVoodooMicroVibe::FxVoodooMicroVibe()
    : MonoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void FxVoodooMicroVibe::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    if (index == kSpeed) {
        lfoHz_ = 0.5f * (4.6f * Taper::law(0, x) + 0.4f);
    } else {
        sweepDepth_ = -0.2f * x - 0.73f;
        throbDepth_ = 0.2f * x;
    }
}

void FxVoodooMicroVibe::reset()
{
    // Run between a power fade-out and the fade-in: the old signal must not
    // ring on into the new one.
    stage1In_ = stage1Out_ = stage2In_ = stage2Out_ = 0.0f;
    for (auto& f : tone_)
        f.clearHistory();
}

void FxVoodooMicroVibe::onSampleRateChanged()
{
    const float fs = rate();
    tone_[0].setHP(0.0f, 80.0f, 1.24f, fs);
    tone_[1].setPK(-4.05f, 251.0f, 1.0f, fs);
    tone_[2].setPK(1.92f, 774.0f, 0.38f, fs);
    tone_[3].setPK(-2.69f, 1600.0f, 1.0f, fs);
}

float FxVoodooMicroVibe::coefficientAtRate(float r, float fs)
{
    if (fs == 44100.0f)
        return r;
    // t = (1 - r) / (1 + r) fs / 44100 and then (1 - t) / (1 + t), folded
    // into one division.
    const float c = fs / 44100.0f;
    return ((1.0f + r) - c * (1.0f - r)) / ((1.0f + r) + c * (1.0f - r));
}

void FxVoodooMicroVibe::processBlock(const float* in, float* out, int n)
{
    // In chunks: first the sweep of each sample, then the filters, so that
    // the filter loop keeps its values in registers.
    constexpr int kChunk = 256;
    std::array<float, kChunk> sines, coefficient, gain;
    const float fs = rate();
    const double w = 2.0 * 3.141592653589793 * static_cast<double>(lfoHz_) / static_cast<double>(fs);
    const double stepCos = std::cos(w), stepSin = std::sin(w);
    const float depth = sweepDepth_, offset = coefficientOffset_, e = throbDepth_;
    for (int done = 0; done < n; done += kChunk) {
        const int count = std::min(kChunk, n - done);
        int k = lfoCounter_;
        // The LFO's sine by rotation, started exactly at each chunk (and at
        // each period), so no error builds up.
        double c = std::cos(w * k), s = std::sin(w * k);
        for (int t = 0; t < count; ++t) {
            sines[static_cast<size_t>(t)] = static_cast<float>(s);
            if (lfoHz_ * static_cast<float>(k + 1) >= fs) {
                k = 0;
                c = 1.0;
                s = 0.0;
            } else {
                ++k;
                const double next = c * stepCos - s * stepSin;
                s = s * stepCos + c * stepSin;
                c = next;
            }
        }
        lfoCounter_ = k;
        // The sweep and the throb of each sample.
        for (int t = 0; t < count; ++t) {
            const float sine = sines[static_cast<size_t>(t)];
            const float l = 1.0f - 2.0f * sine * sine; // cos of twice the phase
            // The rectified sine sweeps twice per LFO period.
            coefficient[static_cast<size_t>(t)] = std::sqrt(std::sqrt(std::fabs(sine))) * depth + offset;
            // The throb lowers the gain by up to 2 e, twice per LFO period.
            gain[static_cast<size_t>(t)] = (1.0f - e - e * l) * outputGain_;
        }
        if (fs != 44100.0f)
            for (int t = 0; t < count; ++t)
                coefficient[static_cast<size_t>(t)] = coefficientAtRate(coefficient[static_cast<size_t>(t)], fs);
        filterChunk(in + done, out + done, coefficient.data(), gain.data(), count);
    }
}

void FxVoodooMicroVibe::filterChunk(const float* in, float* out, const float* coefficient, const float* gain, int n)
{
    // State in locals (out cannot alias them), and the tone sections in the
    // same loop, so that their recursions overlap with the all-pass stages'.
    float in1 = stage1In_, out1 = stage1Out_, in2 = stage2In_, out2 = stage2Out_;
    FiltBiquad::Sampler hp = tone_[0].sampler(), low = tone_[1].sampler(), mid = tone_[2].sampler(),
                        high = tone_[3].sampler();
    for (int t = 0; t < n; ++t) {
        const float x = in[t];
        const float r = coefficient[t];
        const float u0 = inputGain_ * x;
        const float y1 = r * u0 + in1 - r * out1;
        in1 = u0;
        out1 = y1;
        const float y2 = r * y1 + in2 - r * out2;
        in2 = y1;
        out2 = y2;
        const float m = wetShare_ * y2 + (1.0f - wetShare_) * x;
        out[t] = high.step(mid.step(low.step(hp.step(m * gain[t]))));
    }
    stage1In_ = in1;
    stage1Out_ = out1;
    stage2In_ = in2;
    stage2Out_ = out2;
    tone_[0].keepState(hp);
    tone_[1].keepState(low);
    tone_[2].keepState(mid);
    tone_[3].keepState(high);
}

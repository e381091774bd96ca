#include "Modulation/FxVoodooMicroVibe.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <cmath>

FxVoodooMicroVibe::FxVoodooMicroVibe()
{
    setParameter(kSpeed, 0.4f);
    setParameter(kIntensity, 0.6f);
    onSampleRateChanged();
}

void FxVoodooMicroVibe::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    const float x = boundedUnit(value);
    if (index == kSpeed) {
        lfoHz_ = 0.5f * (4.6f * Taper::law(0, x) + 0.4f);
    } else {
        sweepDepth_ = -0.2f * x - 0.73f;
        throbDepth_ = 0.2f * x;
    }
}

float FxVoodooMicroVibe::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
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
    const float t = (1.0f - r) / (1.0f + r) * fs / 44100.0f;
    return (1.0f - t) / (1.0f + t);
}

void FxVoodooMicroVibe::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { processBlock(in[0], out[0], numSamples); });
}

void FxVoodooMicroVibe::processBlock(const float* in, float* out, int n)
{
    const float fs = rate();
    const float w = LibCommon::twoPi * lfoHz_ / fs;
    for (int t = 0; t < n; ++t) {
        const float x = in[t];
        const float phase = w * static_cast<float>(lfoCounter_);
        const float l = std::cos(2.0f * phase);
        const float s = std::sin(phase);
        // The rectified sine sweeps twice per LFO period.
        const float r = coefficientAtRate(std::sqrt(std::sqrt(std::fabs(s))) * sweepDepth_ + coefficientOffset_, fs);
        const float u0 = inputGain_ * x;
        const float y1 = r * u0 + stage1In_ - r * stage1Out_;
        stage1In_ = u0;
        stage1Out_ = y1;
        const float y2 = r * y1 + stage2In_ - r * stage2Out_;
        stage2In_ = y1;
        stage2Out_ = y2;
        const float m = wetShare_ * y2 + (1.0f - wetShare_) * x;
        out[t] = m * (1.0f - throbDepth_ - throbDepth_ * l) * outputGain_;
        lfoCounter_ = lfoHz_ * static_cast<float>(lfoCounter_ + 1) >= fs ? 0 : lfoCounter_ + 1;
    }
    for (auto& f : tone_)
        f.vDSP_process(out, out, static_cast<unsigned>(n));
}

#include "Modulation/FxUnivoxUniVibe.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <cmath>

namespace {

constexpr float kScale = -0.93f;

} // namespace

FxUnivoxUniVibe::FxUnivoxUniVibe()
{
    lfo_.reset();
    lfo_.setType(LFO::sine);
    lfo_.setSampleRate(rate());
    lfo_.setDepth(1.0f);
    setParameter(kSpeed, 0.5f);
    setParameter(kMode, 0.0f);
    setParameter(kIntensity, 0.7f);
    onSampleRateChanged();
}

void FxUnivoxUniVibe::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    values_[static_cast<size_t>(index)] = value;
    const float v = boundedUnit(value);
    switch (index) {
    case kSpeed: lfo_.setRate((8.995f * v + 0.005f) / 2.0f); break;
    case kMode:
        chorus_ = v >= 0.5f;
        outputGain_ = chorus_ ? 1.4125376f : 1.0f;
        setParameter(kIntensity, values_[kIntensity]);
        break;
    default:
        offset_ = chorus_ ? 0.04f : 0.06f * v;
        mixTarget_ = chorus_ ? 0.5f * Taper::law(0, v) + 0.5f : 1.0f;
        break;
    }
}

float FxUnivoxUniVibe::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? values_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring FxUnivoxUniVibe::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

std::wstring FxUnivoxUniVibe::getParameterText(int index, float value)
{
    if (index == kMode)
        return boundedUnit(value) < 0.5f ? L"VIBRATO" : L"CHORUS";
    return FxCommon::getParameterText(index, value);
}

FxCommon::TypeAndValueList FxUnivoxUniVibe::getParameterTypeAndValueList(int index)
{
    if (index == kMode)
        return {1, {0.0f, 1.0f}};
    return FxCommon::getParameterTypeAndValueList(index);
}

void FxUnivoxUniVibe::onSampleRateChanged()
{
    lfo_.reset();
    lfo_.setType(LFO::sine);
    lfo_.setSampleRate(rate());
    lfo_.setDepth(1.0f);
    shelf_.setHS(-12.0f, 5000.0f, 4.0f, rate());
    signal_.reserve(maxBlockSize());
    modulator_.reserve(maxBlockSize());
    for (int i : {kSpeed, kMode, kIntensity})
        setParameter(i, values_[static_cast<size_t>(i)]);
}

void FxUnivoxUniVibe::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int n = numSamples;
        float* s = signal_.resizeTo(n);
        float* l = modulator_.resizeTo(n);
        if (n <= 0)
            return;
        lfo_.getVector(l, n);
        const float e = offset_;
        const float dryWeight = chorus_ ? 0.5f : 0.0f, stageWeight = chorus_ ? 0.5f : 1.0f;
        const float* x = in[0];
        for (int i = 0; i < n; ++i) {
            const float a = kScale * (std::sqrt(std::sqrt(std::fabs(l[i]))) + e);
            const float y = stages_[1].step(a, stages_[0].step(a, x[i]));
            s[i] = dryWeight * x[i] + stageWeight * y;
        }
        shelf_.vDSP_process(s, s, static_cast<unsigned>(n));
        const float target = mixTarget_, gain = outputGain_;
        float mix = mix_;
        float* y = out[0];
        for (int i = 0; i < n; ++i) {
            mix += (target - mix) * 0.01f;
            y[i] = ((1.0f - mix) * x[i] + mix * s[i]) * gain;
        }
        mix_ = mix;
    });
}

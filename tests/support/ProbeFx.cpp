/*
 * Keeps two knob values in 0..1 and turns them into sound: the cutoff sets the filters as soon as
 * it changes, while the gain is worked out in each block. Processing runs the low-pass first, then
 * the gain, inside the base's fade.
 */
#include "support/ProbeFx.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>

ProbeFx::ProbeFx()
{
    setParameter(kGain, 0.5f);
    setParameter(kCutoff, 1.0f);
}

void ProbeFx::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[index] = std::clamp(value, 0.0f, 1.0f);
    if (index == kCutoff)
        onSampleRateChanged();
}

float ProbeFx::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[index] : 0.0f;
}

std::wstring ProbeFx::getParameterText(int index, float value)
{
    if (index == kGain)
        return wstringWithFormat(L"%1.2f dB", (value - 0.5f) * 24.0f);
    return wstringWithFormat(L"%.1f Hz", 100.0f + value * 15000.0f);
}

std::wstring ProbeFx::getParameterName(int index)
{
    return index == kGain ? L"Gain" : L"Cutoff";
}

void ProbeFx::onSampleRateChanged()
{
    // The cap keeps the cutoff below Nyquist: a full knob asks for 15100 Hz, but at a rate of
    // 32000 the filter gets 14400.
    for (auto& f : lowPass_)
        f.setLPF(std::min(100.0f + params_[kCutoff] * 15000.0f, rate() * 0.45f), rate());
}

void ProbeFx::reset()
{
    ++resets;
    for (auto& f : lowPass_) {
        f.y1 = 0.0f;
        f.x1 = 0.0f;
    }
}

void ProbeFx::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        // The middle of the knob is 0 dB; the ends are -12 and +12 dB.
        const float gain = dbToGain((params_[kGain] - 0.5f) * 24.0f);
        for (int c = 0; c < std::min(param.iChannels, 2); ++c) {
            lowPass_[c].process(param.inputs[c], param.outputs[c], static_cast<unsigned>(param.iNumSamples));
            for (int i = 0; i < param.iNumSamples; ++i)
                param.outputs[c][i] *= gain;
        }
    });
}

#include "Delay/FxDelayBasic.h"

#include "Common/DelayBPM.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <cmath>

namespace {

constexpr float kGlide = 5e-5f;       // per sample: a time constant of 20000 samples
constexpr float kGlideSnap = 1e-4f;   // samples from the target where the glide lands
constexpr float kShelfHz = 1500.0f;

float freeSeconds(float v)
{
    return 0.001f + 0.999f * v;
}

} // namespace

std::wstring delayMillisecondsText(float ms)
{
    if (ms < 10.0f)
        return wstringWithFormat(L"%1.2fms", ms);
    if (ms < 100.0f)
        return wstringWithFormat(L"%1.1fms", ms);
    return wstringWithFormat(L"%1.0fms", ms);
}

FxDelayBasic::FxDelayBasic()
{
    onSampleRateChanged();
    setParameter(kLevel, 0.4f);
    setParameter(kFeedback, 0.4f);
    setParameter(kTime, 0.6f);
    setParameter(kTempoSync, 1.0f);
    setParameter(kTone, 0.5f);
    onSampleRateChanged();
}

void FxDelayBasic::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    m_values[static_cast<size_t>(index)] = value;
    const float v = boundedUnit(value);
    switch (index) {
    case kTime:
        applyTime();
        break;
    case kFeedback:
        m_feedback = v;
        break;
    case kLevel:
        m_level = v;
        break;
    case kTone:
        m_toneShelf.setHS((v - 1.0f) * 18.0f, kShelfHz, 1.0f, rate());
        break;
    case kTempoSync:
        m_tempoSwitch = v;
        applyTime();
        break;
    default:
        break;
    }
}

void FxDelayBasic::applyTime()
{
    const float v = boundedUnit(m_values[kTime]);
    const float seconds = m_tempoSwitch >= 0.5f ? DelayBPM::getBPMTime(v, bpm()) : freeSeconds(v);
    m_targetDelay = m_line.clampDelay(seconds * rate());
}

float FxDelayBasic::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? m_values[static_cast<size_t>(index)] : 0.0f;
}

std::wstring FxDelayBasic::getParameterText(int index)
{
    if (index == kTime && !(m_tempoSwitch > 0.5f))
        return delayMillisecondsText(m_targetDelay / rate() * 1000.0f);
    return getParameterText(index, getParameter(index));
}

std::wstring FxDelayBasic::getParameterText(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kTime:
        if (m_tempoSwitch > 0.5f)
            return DelayBPM::getBPMName(v);
        return delayMillisecondsText(freeSeconds(v) * 1000.0f);
    case kTempoSync:
        return value > 0.5f ? L"ON" : L"OFF";
    default:
        return wstringWithFormat(L"%1.1f", v * 10.0f);
    }
}

DravikLib::IFxCommon::TypeAndValueList FxDelayBasic::getParameterTypeAndValueList(int index)
{
    return {index == kTempoSync ? 1 : 0, {0.0f, 1.0f}};
}

void FxDelayBasic::reset()
{
    // The whole tail goes: the line, the loop's last sample and the shelf.
    m_line.clear();
    m_feedbackMemory = 0.0f;
    m_toneShelf.clearHistory();
}

void FxDelayBasic::onSampleRateChanged()
{
    m_line.prepare(rate());
    // The glide goes on from the time it had reached, inside the new line.
    m_currentDelay = m_line.clampDelay(delayAtNewRate(m_currentDelay, m_delayRate, rate()));
    for (int index : {kLevel, kFeedback, kTime, kTone})
        setParameter(index, m_values[static_cast<size_t>(index)]);
}

void FxDelayBasic::onBpmChanged()
{
    if (!(m_tempoSwitch > 0.5f))
        return;
    // The pending echoes go, the loop's last sample with them.
    m_line.clear();
    m_feedbackMemory = 0.0f;
    applyTime();
    m_currentDelay = m_targetDelay;
}

void FxDelayBasic::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] { body(in[0], out[0], numSamples); });
}

void FxDelayBasic::body(const float* in, float* out, int n)
{
    const float target = m_targetDelay;
    const float feedback = m_feedback;
    const float level = m_level;
    const float inputGain = m_inputGain;
    float d = m_currentDelay;
    float y = m_feedbackMemory;
    FiltBiquad::Sampler shelf = m_toneShelf.sampler();
    DelayLine::Position at = DelayLine::split(d);
    for (int k = 0; k < n; ++k) {
        if (d != target) {
            const float next = d + (target - d) * kGlide;
            d = std::fabs(target - next) < kGlideSnap ? target : next;
            at = DelayLine::split(d);
        }
        // The input is read before the output is written: in and out may be
        // one buffer.
        const float x = in[k];
        m_line.push(limitFeedback(feedback * y + inputGain * x));
        y = m_line.read(at);
        out[k] = shelf.step(level * y) + x;
    }
    m_toneShelf.keepState(shelf);
    m_currentDelay = d;
    m_feedbackMemory = y;
}

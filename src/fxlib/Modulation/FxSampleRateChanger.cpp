#include "Modulation/FxSampleRateChanger.h"

#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

struct RateStep {
    float below;
    float rateHz;
};

constexpr RateStep kSteps[] = {
    {0.05f, 44100.0f}, {0.13f, 32000.0f}, {0.2f, 28000.0f}, {0.27f, 24000.0f}, {0.35f, 20000.0f}, {0.42f, 16000.0f},
    {0.5f, 12000.0f},  {0.6f, 8000.0f},   {0.7f, 6000.0f},  {0.8f, 4000.0f},   {0.9f, 3000.0f},
};

float stepRate(float value)
{
    for (const auto& step : kSteps)
        if (value < step.below)
            return step.rateHz;
    return 2000.0f; // 0.9 and above, and a value that compares false with every bound
}

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.0f},
};

} // namespace

float sampleRateChangerCutoff(float rate)
{
    return 0.45f * rate + 1000.0f;
}

FxSampleRateChanger::FxSampleRateChanger()
    : FxFrame(kParams, Storage::AsGiven)
{
    reset();
    m_targetRate = 44100.0f;
    m_runningRate = 44100.0f;
    onSampleRateChanged();
    applyDefaults();
}

void FxSampleRateChanger::applyParameter(int, float value)
{
    m_targetRate = stepRate(value);
}

std::wstring FxSampleRateChanger::getParameterText(int index)
{
    if (index == kRate)
        return wstringWithFormat(L"FS %1.0ff", m_targetRate);
    return FxFrame::getParameterText(index);
}

void FxSampleRateChanger::reset() {}

void FxSampleRateChanger::clearNonFiniteState()
{
    for (FiltBiquad* f : {&m_pre1, &m_pre2, &m_post1, &m_post2})
        f->clearHistoryIfNonFinite();
    if (m_stream.holdsBeyond())
        m_stream.reset();
}

void FxSampleRateChanger::designFilters(float targetRate)
{
    // clampBelowNyquist inside the designs keeps the 44100 Hz step's corner
    // (20845 Hz) stable at host rates of 32 kHz and below.
    const float cutoff = sampleRateChangerCutoff(targetRate);
    for (FiltBiquad* f : {&m_pre1, &m_pre2, &m_post1, &m_post2})
        f->setLP(0.0f, cutoff, 0.85f, rate());
}

void FxSampleRateChanger::onSampleRateChanged()
{
    // Below the highest step's rate (a 22.05 or 32 kHz host) the reduced
    // rate lies above the host's.
    m_stream.prepare(rate(), kLowestRate, kHighestRate);
    m_stream.setRate(m_runningRate);
    m_glideSteps.reset();
    designFilters(m_targetRate);
    reapply({kRate});
}

void FxSampleRateChanger::glideStep()
{
    m_runningRate = m_runningRate + (m_targetRate - m_runningRate) * 0.01f;
    designFilters(m_runningRate);
    m_stream.setRate(m_runningRate);
}

void FxSampleRateChanger::runPiece(float* x, float* y, int n)
{
    // At the host's own rate the stream is a plain delay, and nothing is
    // band-limited.
    const bool reduced = rate() != m_runningRate;
    const unsigned count = static_cast<unsigned>(n);
    if (reduced) {
        m_pre1.vDSP_process(x, x, count);
        m_pre2.vDSP_process(x, x, count);
    }
    m_stream.process(x, y, n);
    if (reduced) {
        m_post1.vDSP_process(y, y, count);
        m_post2.vDSP_process(y, y, count);
    }
}

void FxSampleRateChanger::process(const ProcessParam& param)
{
    processWithFade(param, [this, param] {
        const int n = param.iNumSamples;
        float* x = param.inputs[0];
        float* y = param.outputs[0];
        m_glideSteps.run(n, n, [&](int at, int count, bool startsStep) {
            if (startsStep)
                glideStep();
            runPiece(x + at, y + at, count);
        });
    });
}

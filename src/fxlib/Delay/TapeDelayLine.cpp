#include "Delay/TapeDelayLine.h"

void TapeDelayLine::prepare(float rate, float lowPassHz, float highPassHz)
{
    m_line.prepare(rate);
    m_delay.setTarget(m_line.clampDelay(m_delay.target()));
    m_lowPass.setLPF(lowPassHz, rate);
    m_highPass.setHPF(highPassHz, rate);
    m_shelf.setHS(-1.0f, 100.0f, 4.0f, rate);
    m_notch.setPK(-12.0f, 13000.0f, 1.0f, rate);
    m_presence.setPK(1.6f, 1300.0f, 0.25f, rate);
    m_last = 0.0f;
}

void TapeDelayLine::run(const float* x, float* y, int n, bool unfiltered, float feedbackTarget, float glide)
{
    GlidingDelay delay = m_delay;
    float fb = feedback;
    float last = m_last;
    FiltOnePole::LowPassSampler lowPass = m_lowPass.lowPassSampler();
    FiltOnePole::HighPassSampler highPass = m_highPass.highPassSampler();
    FiltBiquad::Sampler shelf = m_shelf.tickSampler(), notch = m_notch.tickSampler(),
                        presence = m_presence.tickSampler();
    for (int i = 0; i < n; ++i) {
        fb += (feedbackTarget - fb) * glide;
        const float d = m_line.clampDelay(delay.step());
        m_line.push(limitFeedback(x[i] + fb * last));
        const float raw = m_line.read(d);
        last = presence.stepScalar(notch.stepScalar(shelf.stepScalar(highPass.step(lowPass.step(raw)))));
        y[i] = unfiltered ? raw : last;
    }
    m_delay = delay;
    feedback = fb;
    m_last = last;
    m_lowPass.keepState(lowPass);
    m_highPass.keepState(highPass);
    m_shelf.keepState(shelf);
    m_notch.keepState(notch);
    m_presence.keepState(presence);
}

void TapeDelayLine::clear()
{
    m_line.clear();
    m_last = 0.0f;
    m_lowPass.clearState();
    m_highPass.clearState();
    m_shelf.clearHistory();
    m_notch.clearHistory();
    m_presence.clearHistory();
}

/*
 * Sets a tape loop up for a sample rate and empties it on request; clearing leaves the glide and
 * the feedback amount as they are.
 */
#include "Delay/TapeDelayLine.h"

void TapeDelayLine::prepare(float rate, float lowPassHz, float highPassHz)
{
    m_line.prepare(rate);
    // Must follow the line's prepare: the old target is clamped again to the line as now sized.
    m_delay.setTarget(m_line.clampDelay(m_delay.target()));
    m_lowPass.setLPF(lowPassHz, rate);
    m_highPass.setHPF(highPassHz, rate);
    m_shelf.setHS(-1.0f, 100.0f, 4.0f, rate);
    m_notch.setPK(-12.0f, 13000.0f, 1.0f, rate);
    m_presence.setPK(1.6f, 1300.0f, 0.25f, rate);
    m_last = 0.0f;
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

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Delay/DelayLine.h"
#include "Delay/GlidingDelay.h"
#include "Delay/TapeLoops.h"

// One recirculating tape loop: the input plus the fed-back last output is
// recorded, the playback head reads it at a distance that glides slowly
// toward its target plus the wow, and the read passes the loop's low-pass,
// high-pass, shelf, notch and presence filters. The filtered read is what
// the next sample feeds back, so every repeat passes the filters once more.
// The tape echoes' heads and channels are each one of these.
class TapeDelayLine {
public:
    static constexpr double kGlide = 1e-5; // a time constant of 100000 samples
    static constexpr double kSnap = 1e-5;

    TapeDelayLine() = default;

    // Sizes the line for the rate (write index back to 0, zeroed), designs
    // the fixed loop filters and the low-pass and high-pass at the cutoffs
    // given.
    void prepare(float rate, float lowPassHz, float highPassHz);
    void setLowPass(float hz, float rate) { m_lowPass.setLPF(hz, rate); }
    // The whole tail goes: the line, the last output and the loop filters.
    void clear();

    void setTarget(float samples) { m_delay.setTarget(m_line.clampDelay(samples)); }
    float target() const { return m_delay.target(); }
    void setWow(float samples) { m_delay.setOffset(samples); }
    void jumpToTarget() { m_delay.jumpToTarget(); }
    double currentDelay() const { return m_delay.current(); }
    // A read distance carried over (a rate change), held inside the line.
    void setCurrentClamped(double samples) { m_delay.setCurrent(m_line.clampDelay(static_cast<float>(samples))); }
    int lineLength() const { return m_line.length(); }

    float feedback = 0.0f;

    // One input sample; returns the filtered read.
    float tick(float x)
    {
        read(x);
        return filterLast();
    }

    // The loop's parts for tapeloops::run (three sections), which runs
    // several loops side by side: out[i] is tick(in[i]) (or, unfiltered, the
    // raw read), with the line's own feedback moving toward feedbackTarget.
    tapeloops::Loop loop(const float* in, float* out, float feedbackTarget)
    {
        tapeloops::Loop l;
        l.delay = &m_delay;
        l.line = &m_line;
        l.lowPass = &m_lowPass;
        l.highPass = &m_highPass;
        l.sections = {&m_shelf, &m_notch, &m_presence};
        l.last = &m_last;
        l.feedback = &feedback;
        l.feedbackTarget = feedbackTarget;
        l.in = in;
        l.out = out;
        return l;
    }

private:
    float read(float x)
    {
        const float d = m_line.clampDelay(m_delay.step());
        // The loop's gain can exceed 1 (feedback at its top over the
        // presence peak): the limiter is exact up to full scale and holds
        // a runaway loop to a bounded ring.
        m_line.push(limitFeedback(x + feedback * m_last));
        m_last = m_line.read(d);
        return m_last;
    }
    float filterLast()
    {
        float y = m_lowPass.lowPassSampler().step(m_last);
        m_lowPass.y1 = y;
        auto hp = m_highPass.highPassSampler();
        y = hp.step(y);
        m_highPass.keepState(hp);
        y = m_presence.tick(m_notch.tick(m_shelf.tick(y)));
        m_last = y;
        return y;
    }

    GlidingDelay m_delay{kGlide, kSnap};
    float m_last = 0.0f;
    DelayLine m_line;
    FiltOnePole m_lowPass, m_highPass;
    FiltBiquad m_shelf, m_notch, m_presence;
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Common/ControlSteps.h"
#include "Common/filters/FiltBiquad.h"
#include "Delay/GlidingLoop.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// A four-knob mono tape echo ("VintageEchotape"): a dark, band-limited send
// (100 Hz to 5 kHz) is recorded onto one recirculating tape loop whose
// feedback is band-passed (200 Hz to 2 kHz) before it is written; the echo,
// read with a glide and the wow, sits under the dry signal, which passes a
// 14 kHz low-pass. Mono: one instance per channel.
class fxVintageEchotape : public SyncedDelayFrame {
public:
    enum Param {
        kTime,     // free time (switch above 0.5): 25 + 925 v ms; else note row int(13 v) at the tempo
        kFeedback, // 1.125 f(v), f the tape feedback law (1.126 at 1)
        kMix,      // dry 1; wet 0.9 v / 0.7 below 0.7, then 0.9
        kFreeTime, // switch: free milliseconds on, tempo notes off
        kNumParams
    };

    static constexpr double kGlide = 5e-5; // a time constant of 20000 samples
    static constexpr double kSnap = 1e-5;

    fxVintageEchotape();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    float targetDelay() const { return m_loop.delay.target(); }
    double currentDelay() const { return m_loop.delay.current(); }
    float feedback() const { return m_feedback; }
    float wetGain() const { return m_wetGain; }
    float dryGain() const { return m_dryGain; }
    int lineLength() const { return m_loop.line.length(); }

private:
    void applyOtherParameter(int index, float value) override;
    float freeTimeMs(float v) const override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void body(const float* in, float* out, int n, bool stepStarts);

    float m_dryGain = 1.0f, m_wetGain = 0.0f;
    float m_feedback = 0.0f;
    GlidingLoop m_loop{kGlide, kSnap};
    FiltBiquad m_inputLowPass, m_sendHighPass, m_sendLowPass, m_feedbackHighPass, m_feedbackLowPass;
    RandomWander m_wow; // samples
    AutoBuffer m_dry; // the low-passed input: the dry path and the send's source
    ControlSteps m_steps;
};

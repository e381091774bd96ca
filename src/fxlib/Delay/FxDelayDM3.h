#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/ControlSteps.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Delay/GlidingLoop.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// A small analog delay of up to 600 ms ("DelayDM3"): the repeats circulate
// through a band-limited loop with a tube waveshaper that bounds them and
// inverts their polarity on every pass; the delay wanders slightly at
// random; four output filters voice the wet signal, which joins the
// unchanged dry signal. Mono: one instance per channel.
class FxDelayDM3 : public SyncedDelayFrame {
public:
    enum Param {
        kTime,      // sync off: 0.57 T(v) + 0.03 s (30 to 599.3 ms); on: note row int(13 v) at the tempo
        kLevel,     // wet gain T(v)
        kFeedback,  // v
        kTempoSync, // on above 0.5; storing re-applies the time
        kNumParams
    };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    FxDelayDM3();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    float targetDelay() const { return m_loop.delay.target(); }
    double currentDelay() const { return m_loop.delay.current(); }
    float level() const { return m_level; }
    int lineLength() const { return m_loop.line.length(); }
    // The loop's waveshaper for one sample.
    float shape(float x);

private:
    void applyOtherParameter(int index, float value) override;
    float freeTimeMs(float v) const override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void body(const float* in, float* out, int n, bool stepStarts);

    float m_inputGain = 1.0f;
    float m_level = 0.0f;
    float m_feedback = 0.0f;
    GlidingLoop m_loop{5e-5, 1e-5};
    FiltOnePole m_loopHighPass;
    FiltBiquad m_loopLowPass;
    RandomWander m_wander;
    std::array<FiltBiquad, 4> m_output; // 100 Hz high-pass, 251 Hz dip, 774 Hz presence, 4 kHz low-pass
    AudioNonLinearCurve m_shaper;
    FiltOnePole m_curveHighPass;
    AutoBuffer m_wet; // apart from the output, so the dry survives in place
    ControlSteps m_steps;
};

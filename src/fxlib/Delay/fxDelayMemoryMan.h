#pragma once

#include "Common/AutoBuffer.h"
#include "Common/ControlSteps.h"
#include "Common/filters/FiltBiquad.h"
#include "Delay/GlidingLoop.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// A bucket-brigade analog delay with modulation ("MemoryMan"): one line read
// at a time that a cosine LFO sweeps by up to 3 ms (chorus-like repeats), a
// darkened feedback path (2.5 kHz low-pass, a slight cut at 40 Hz) and a
// darkened wet output (2.7 kHz low-pass). Mono: one instance per channel.
class fxDelayMemoryMan : public SyncedDelayFrame {
public:
    enum Param {
        kBlend,     // below 0.75: dry 1, wet v / 0.75; then dry 4 (1 - v), wet 1
        kLevel,     // 10^((30 v - 15) / 20), dry and wet together
        kFeedback,  // v
        kModRate,   // 3.9 T(v) + 0.1 Hz
        kModDepth,  // 0 to 3 ms
        kTime,      // sync off: 25 to 1000 ms; on: note row int(13 v) at the tempo
        kTempoSync, // on above 0.5; storing re-applies the time
        kNumParams
    };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;
    static constexpr float kDepthScale = 0.003f; // seconds of depth at full knob

    fxDelayMemoryMan();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    float dryGain() const { return m_dryGain; }
    float wetGain() const { return m_wetGain; }
    float levelGain() const { return m_levelGain; }
    float targetDelay() const { return m_loop.delay.target(); }
    double currentDelay() const { return m_loop.delay.current(); }
    float rateTarget() const { return m_rateTarget; }
    float depthTarget() const { return m_depthTarget; }
    int lineLength() const { return m_loop.line.length(); }

private:
    void applyOtherParameter(int index, float value) override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void body(const float* in, float* out, int n);

    float m_levelGain = 1.0f;
    float m_dryGain = 1.0f, m_wetGain = 0.0f;
    float m_feedback = 0.0f;
    GlidingLoop m_loop{5e-5, 1e-4};
    float m_rate = 0.0f, m_depth = 0.0f; // smoothed LFO rate (Hz) and depth (samples)
    float m_rateTarget = 0.0f, m_depthTarget = 0.0f;
    int m_lfoCounter = 0;
    FiltBiquad m_feedbackLowPass, m_feedbackShelf, m_outputLowPass;
    AutoBuffer m_wet; // the wet block, apart from the output so the dry survives in place
    ControlSteps m_pieces;
};

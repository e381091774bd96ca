#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Delay/DelayLine.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// The plain digital echo ("Delay"): one interpolated line of up to 9.01 s, a
// feedback loop, a wet level, and a high shelf that darkens the echoes only
// (outside the loop, so repeats do not grow darker). The time is a knob in
// milliseconds or, with the tempo switch on, a note value at the tempo; a
// time change glides (the echoes slide in pitch), a tempo change clears the
// line and jumps. Mono: one instance per channel.
class FxDelayBasic : public SyncedDelayFrame {
public:
    enum Param {
        kTime,      // switch below 0.5: 1 ms + 999 ms v; else note row int(13 v) at the tempo
        kFeedback,  // gain of the delayed sample written back, v
        kLevel,     // gain of the echoes in the output, v
        kTone,      // high shelf at 1500 Hz on the echoes, (v - 1) 18 dB
        kTempoSync, // on above 0.5 for texts and tempo changes (0.5 already picks notes)
        kNumParams
    };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    FxDelayBasic();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    int lineLength() const { return m_line.length(); }
    float targetDelay() const { return m_targetDelay; }
    float currentDelay() const { return m_currentDelay; }

private:
    void applyOtherParameter(int index, float value) override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void body(const float* in, float* out, int n);

    float m_inputGain = 1.0f;
    float m_level = 0.0f;
    float m_feedback = 0.0f;
    float m_currentDelay = 0.0f; // samples, gliding toward the target
    float m_targetDelay = 0.0f;
    float m_delayRate = 0.0f; // the rate the current delay counts samples at
    float m_feedbackMemory = 0.0f; // the last delayed sample, unfiltered
    DelayLine m_line;
    FiltBiquad m_toneShelf;
};

// The basic delay's millisecond text: two decimals below 10 ms, one below
// 100 ms, none above.
std::wstring delayMillisecondsText(float ms);

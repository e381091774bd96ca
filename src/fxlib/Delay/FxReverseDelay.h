#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Delay/DelayLine.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// Plays the guitar back in reversed chunks ("ReverseDelay"): records into a
// circular line and reads it backwards in segments as long as the delay,
// each new segment fading in over 7.5 ms while the old one runs on backwards
// and fades out. The reversed signal feeds back through two gentle shelves,
// is low-passed and mixed with the dry signal. Mono: one instance per channel.
class FxReverseDelay : public SyncedDelayFrame {
public:
    enum Param {
        kMix,      // below 0.75: dry 1, wet v / 0.75; from 0.75: dry 4 (1 - v), wet 1
        kFeedback, // 1.005 v
        kTone,     // output low-pass at 6000 v + 500 Hz
        kTime,     // sync below 0.5: 0.1 s + 1.9 s v; else note row int(13 v) at the tempo
        kTempoSync,
        kNumParams
    };

    // The longest delay the line is sized for: a whole note at 40 BPM. A
    // segment reaches back three delays plus the crossfade.
    static constexpr float kLongestDelaySeconds = 6.0f;

    FxReverseDelay();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    float fadeLength() const { return m_fadeLength; }
    float targetDelay() const { return m_targetDelay; }
    float longestDelay() const;
    int lineLength() const { return m_line.length(); }
    float dryGain() const { return m_dryGain; }
    float wetGain() const { return m_wetGain; }

private:
    void applyOtherParameter(int index, float value) override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void restartSegments();
    void body(const float* in, float* out, int n);

    FiltOnePole m_outputLowPass;
    DelayLine m_line;
    float m_delay = 0.0f; // samples, gliding toward the target
    float m_targetDelay = 0.0f;
    float m_dryGain = 1.0f, m_wetGain = 0.0f;
    float m_feedback = 0.0f;
    int m_write = 0;
    int m_segmentStart = 0, m_segmentEnd = 0; // the segment is read from start back to end
    int m_newRead = 0;
    bool m_newSegment = true;
    float m_fadeLength = 0.0f, m_fadeStep = 0.0f;
    float m_fadeIn = 0.0f, m_fadeOut = 0.0f;
    int m_oldRead = 0; // the previous segment, still moving backwards
    FiltBiquad m_feedbackLowShelf, m_feedbackHighShelf;
    float m_lastReversed = 0.0f; // the feedback source
};

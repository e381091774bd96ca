#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Delay/DelayLine.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// A delay whose repeats climb or fall by musical intervals in a repeating
// sequence ("PitchHazeDelay"): the read head changes its speed, like a tape
// speed change, to a first interval for a first step, to a second for a
// second step, then plays at the inverse speeds to come back, in a cycle of
// both steps plus one delay. A second, slowly modulated head thickens the
// repeats; the loop is band-limited and softly saturating. Mono: one
// instance per channel.
class fxThermae : public SyncedDelayFrame {
public:
    enum Param {
        kTime,           // sync off: T(v) 1.17 s + 30 ms; on: note row int(13 v) at the tempo
        kMix,            // below 0.75: dry 1, wet T(v / 0.75); above: wet 1, dry 1 - 4 (v - 0.75)
        kTone,           // output low-pass at T(v) 11 kHz + 1 kHz
        kFeedback,       // T(v) 1.1
        kGlide,          // how fast the head speed moves to each step's ratio (0: at once)
        kFirstInterval,  // eleven intervals from two octaves down to two up ("OFF" in the middle)
        kFirstLength,    // the first step lasts one delay, or half of one above 0.5
        kSecondInterval, // as kFirstInterval
        kSecondLength,   // as kFirstLength
        kModulation,     // the second head is modulated above 0.5
        kTempoSync,      // on above 0.5
        kNumParams
    };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    fxThermae();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    // Restarts the interval sequence at its first step.
    void resetSequence();

    float delayTime() const { return m_delayTime; }
    float currentDelay() const { return m_currentDelay; }
    int lineLength() const { return m_line.length(); }
    // Samples of one cycle of the sequence: both steps and one delay.
    float cycleLength() const { return m_stepLength[0] + m_stepLength[1] + m_delayTime; }
    // A, L1 - A, B, L2 - B, S5, S6, S7: the seven segments' lengths.
    std::array<float, 7> segmentLengths() const;
    int sequenceCounter() const { return m_counter; }
    float playbackRate() const { return m_playbackRate; }

private:
    void applyOtherParameter(int index, float value) override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    // The head offsets of the next n samples of the interval sequence.
    void sequenceBlock(float* headOffset, int n);
    void body(const float* in, float* out, int n);

    float m_dryGain = 1.0f, m_wetGain = 0.0f, m_feedback = 0.0f;
    float m_currentDelay = 0.0f; // samples, gliding toward the delay time
    float m_delayRate = 0.0f; // the rate the current delay counts samples at
    float m_delayTime = 0.0f;    // D, samples
    float m_lastMain = 0.0f;     // the feedback source
    FiltOnePole m_loopHighPass;
    FiltBiquad m_loopLowPass;
    FiltBiquad m_toneLowPass;
    DelayLine m_line;

    // The interval sequence.
    int m_counter = 0;
    float m_firstRatio = 1.0f, m_secondRatio = 1.0f, m_storedFirstRatio = 1.0f;
    float m_glideStep = 1.0f; // per-sample share of the way to the target rate
    float m_playbackRate = 1.0f;
    std::array<float, 2> m_stepLength{}; // L1, L2
    float m_firstStep = 0.0f, m_secondStep = 0.0f; // A and B: the steps' shifting parts
    float m_hold = 0.0f, m_firstReturn = 0.0f, m_secondReturn = 0.0f; // S5, S6, S7
    std::array<float, 7> m_marks{}; // head offsets at segment ends (1 to 6 used)

    // The second head's modulation.
    float m_modRateTarget = 1.0f, m_modRate = 0.08f;
    float m_modDepthTarget = 0.0f, m_modDepth = 0.0f;
    int m_modCounter = 0;
    float m_modBase = 0.0f;

    FiltOnePole m_outerHighPass;

    // Per block: the sequence's head offsets, the gliding delay, the second
    // head's modulation and its depth.
    AutoBuffer m_headOffset, m_delayRun, m_modulation, m_depthRun;
};

#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/ControlSteps.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Delay/RandomWander.h"
#include "Delay/SyncedDelayFrame.h"
#include "Delay/TapeDelayLine.h"

#include <array>

// A single-head tape echo run on each channel ("Echoplex"): each channel is
// padded, driven through the tape saturation curve and recorded onto its own
// recirculating tape loop with wow; the echo is taken straight off the
// playback head while the feedback passes the loop filters, then a fixed
// voicing and two tone shelves colour it and a balance moves the echoes
// between the outputs. The dry signal passes at unity. One instance takes
// both channels.
class fxDelayEchoplex : public SyncedDelayFrame {
public:
    enum Param {
        kInputLevel, // 10^(-30 (1 - v) / 20)
        kFeedback,   // f(0.935 v), f the tape feedback law
        kEchoLevel,  // v, times the +6 dB makeup
        kTime,       // sync off: 0.08 + 0.62 T(v) s; on: note row int(13 v) at the tempo
        kTone,       // low shelf at 2500 Hz, 20 v - 10 dB
        kBass,       // low shelf at 150 Hz, 20 v - 10 dB
        kBalance,    // 0 both echoes left, 0.5 each on its side, 1 both right
        kTempoSync,  // on from 0.5; storing re-applies the time
        kNumParams
    };

    static constexpr float kInputPad = 0.7079458f;   // -3 dB
    static constexpr float kEchoMakeup = 1.9952624f; // +6 dB

    fxDelayEchoplex();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;

    float targetDelay() const { return m_targetDelay; }
    double currentDelay(int channel) const { return m_lines[static_cast<size_t>(channel)].currentDelay(); }
    float feedbackTarget() const { return m_feedbackTarget; }
    int lineLength() const { return m_lines[0].lineLength(); }

private:
    void applyOtherParameter(int index, float value) override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    template <bool stereo>
    void body(const ProcessParam& param, int offset, int n, bool stepStarts);
    // The send stages, the tape loops and the echo stages of the channels'
    // signals, in place.
    void runChannels(float* const* signals, int channels, int n);

    std::array<float, 2> m_echoLevel{0.5f, 0.5f};
    std::array<float, 2> m_feedback{}; // smoothed
    float m_feedbackTarget = 0.0f;
    float m_echoLevelTarget = 0.0f;
    float m_targetDelay = 0.0f; // samples, both channels
    float m_delayRate = 0.0f;   // the rate the current delays count samples at
    std::array<TapeDelayLine, 2> m_lines;
    std::array<FiltBiquad, 2> m_toneShelf, m_bassShelf;
    std::array<std::array<FiltBiquad, 4>, 2> m_voicing;
    RandomWander m_wow; // samples
    float m_balance = 0.0f, m_balanceTarget = 0.0f;
    float m_inputGain = 0.0f, m_inputTarget = 0.0f;
    std::array<FiltOnePole, 2> m_sendFilter;
    AudioNonLinearCurve m_saturation;
    std::array<AutoBuffer, 2> m_send; // the send, then the echo
    tapeloops::Scratch m_loopScratch;
    ControlSteps m_steps;
};

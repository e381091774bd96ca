#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/ControlSteps.h"
#include "Delay/RandomWander.h"
#include "Delay/TapeDelayLine.h"

#include <array>
#include <atomic>

// A three-head tape echo ("DelayEchoTape"): the guitar, summed to one send,
// is driven through a tape saturation curve (which inverts it) and recorded
// onto three recirculating tape loops, one per playback head, whose read
// distances glide slowly and wander with the wow. A head mode picks the heads
// heard; bass and treble shelves colour the echo; a pan places it; the output
// level scales dry and echo together. One instance takes both channels and
// offers its output peak in dB to the page.
class FxDelayEchoTape : public FxFrame {
public:
    using TapeDelayLine = ::TapeDelayLine;

    enum Param {
        kInputLevel,  // 10^((30 v - 30) / 20), -30 .. 0 dB into the tape
        kPan,         // echo pan: left 1 and right 2 v up to 0.5, then left 2 (1 - v) and right 1
        kTapeAge,     // loop low-pass 1500 + 13500 T(1 - v) Hz; wow range
        kHeadMode,    // int(1000 v), 0 .. 6: heads 1, 2, 3, 1+3, 1+2, 2+3, 1+2+3
        kBass,        // low shelf at 125 Hz, 24 v - 12 dB
        kTreble,      // high shelf at 3500 Hz, 24 v - 12 dB
        kOutputLevel, // 10^((30 v - 15) / 20), dry and echo
        kTempoSync,   // on from 0.5; storing re-applies the repeat rate
        kHead1Time,   // texts only
        kHead2Time,
        kHead3Time,
        kFeedback,    // every head: 2.1152706 v - 1.8343599 v^2 + 0.9410628 v^3 - 0.2210745 v^4
        kEchoLevel,   // 1.4125376 v
        kRepeatRate,  // head times: (69, 131, 189 ms) + (197, 375, 545 ms) v, or notes in 1:2:4
        kNumParams
    };
    enum RealtimeItem { kOutputPeakDb }; // one float, -20 .. +3 dB

    static constexpr int kHeads = 3;
    static constexpr float kEchoLevelMax = 1.4125376f; // +3 dB

    FxDelayEchoTape();

    // The stored mode and head times read what is in use.
    std::wstring getParameterText(int index) override;
    // The head times read the tempo or the repeat rate now set.
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    int headMode() const { return m_headMode; }
    float headTime(int head) const { return m_headTimes[static_cast<size_t>(head)]; }
    const TapeDelayLine& head(int h) const { return m_heads[static_cast<size_t>(h)]; }
    float feedback() const { return m_heads[0].feedback; }
    float echoLevelTarget() const { return m_echoLevelTarget; }
    float leftEchoGainTarget() const { return m_leftTarget; }
    float rightEchoGainTarget() const { return m_rightTarget; }
    float loopLowPassHz() const { return m_loopLowPassHz; }
    float wowLow() const { return m_wow.low; }
    float wowHigh() const { return m_wow.high; }
    // The tempo-table row each head plays in sync mode.
    int headRow(int head) const { return m_headRows[static_cast<size_t>(head)]; }
    // The saturation curve for one send sample.
    float saturate(float x);

private:
    void applyParameter(int index, float value) override;
    void applyRepeatRate();
    void applyHeadTargets();
    std::wstring headTimeText(int head, float repeatRate);
    template <bool stereo>
    void body(const ProcessParam& param, int offset, int n, bool stepStarts);

    float m_inputGain = 0.0f, m_outputGain = 0.0f;
    float m_inputTarget = 0.0f, m_outputTarget = 0.0f;
    int m_headMode = 6;
    std::array<float, kHeads> m_headTimes{}; // samples
    std::array<int, kHeads> m_headRows{};
    float m_sync = 1.0f;
    float m_echoLevel = 0.0f, m_echoLevelTarget = 0.0f;
    float m_leftGain = 0.0f, m_rightGain = 0.0f;
    float m_leftTarget = 0.0f, m_rightTarget = 0.0f;
    float m_loopLowPassHz = 1500.0f;
    RandomWander m_wow{.low = 0.0f, .high = 0.0f, .random = Random31()}; // samples
    ControlSteps m_steps;

    AutoBuffer m_send;
    FiltOnePole m_sendFilter; // 20 Hz high-pass
    AudioNonLinearCurve m_saturation;
    FiltBiquad m_bass, m_treble;
    std::array<TapeDelayLine, kHeads> m_heads;
    std::array<AutoBuffer, kHeads> m_headOut;
    tapeloops::Scratch m_loopScratch;

    // The 50 ms peak meter of the output.
    int m_meterCount = 0;
    float m_meterPeak = 0.0f;
    std::atomic<float> m_levelDb{0.0f};
};

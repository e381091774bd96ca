#pragma once

#include "Common/AutoBuffer.h"
#include "Common/dynamics/PeakDetector.h"
#include "Delay/DelayLine.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>
#include <atomic>

// A stereo multi-tap delay without feedback ("MegaTapDelay"): up to 40 taps
// read one line per channel, spread over a total time by a spacing pattern,
// weighted by a level pattern and panned by a pan pattern, each bent toward
// a curve by its amount. The dry signal passes at unity. Offers the left and
// right output peaks in dB to the page.
class FxMegaTapDelay : public SyncedDelayFrame {
public:
    enum Param {
        kWetLevel,     // gain of every tap
        kTempoSync,    // sync on at 0.5 and below
        kTotalTime,    // sync off: 1 + 2499 v ms; on: note row int(13 v) at the tempo
        kTaps,         // int(39 v + 1), 1 to 40
        kTimePattern,  // Constant, Increasing, Decreasing, UpDown, DownUp (index / 1000)
        kTimeAmount,   // bends the spacing from curve R to S (rising) or T to Q (falling)
        kLevelPattern, // the same five patterns for the levels
        kLevelAmount,  // bends the levels toward curve Q
        kPanPattern,   // Center, Left to Right, Right to Left
        kPanAmount,    // bends the pans toward curve Q (or S)
        kNumParams
    };
    enum RealtimeItem { kLeftPeakDb, kRightPeakDb }; // one float each, -20 .. +6 dB

    static constexpr int kMaxTaps = 40;
    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    FxMegaTapDelay();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    int tapCount() const { return m_tapCount; }
    float totalTimeMs() const { return m_totalTimeMs; }
    float tapTimeMs(int tap) const { return m_tapTimes[static_cast<size_t>(tap)]; }
    float tapDelay(int tap) const { return m_tapDelays[static_cast<size_t>(tap)]; }
    float tapLevel(int tap) const { return m_tapLevels[static_cast<size_t>(tap)]; }
    float tapPan(int tap) const { return m_tapPans[static_cast<size_t>(tap)]; }

private:
    void applyOtherParameter(int index, float value) override;
    float freeTimeMs(float v) const override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void computeTimes();
    void computeLevels();
    void computePans();
    void body(const ProcessParam& param, int offset, int n);

    std::array<float, kMaxTaps> m_tapDelays{}; // samples
    std::array<float, kMaxTaps> m_tapTimes{};  // ms
    std::array<float, kMaxTaps> m_tapLevels{};
    std::array<float, kMaxTaps> m_tapPans{}; // 0 left, 0.5 centre, 1 right
    std::array<float, kMaxTaps> m_tapFractions{};
    float m_totalTimeMs = 0.0f;
    int m_tapCount = kMaxTaps;
    float m_timeAmount = 0.0f, m_levelAmount = 0.0f, m_panAmount = 0.0f;
    float m_wetLevel = 0.0f;
    std::array<DelayLine, 2> m_lines;
    std::array<PeakDetector, 2> m_meters;
    // The meters' peaks as of the last block, for the page's thread.
    std::array<std::atomic<float>, 2> m_published{};
    // Per block: one tap of both lines, and the taps summed per channel.
    AutoBuffer m_tap;
    std::array<AutoBuffer, 2> m_wet;
};

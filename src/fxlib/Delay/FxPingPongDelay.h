#pragma once

#include "Delay/DelayLine.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>

// A two-line stereo delay with crossed feedback ("PingPongDelay"): the left
// input records on the left line and the right on the right line, and each
// line's feedback is the other's output, so repeats bounce from side to side.
// Each side has its own time (10 to 400 ms, or a note value at the tempo);
// the echoes join the dry signal at one smoothed level. One instance takes
// both channels; a mono block hears the average of the two echoes.
class FxPingPongDelay : public SyncedDelayFrame {
public:
    enum Param {
        kLeftTime,  // sync below 0.5: 10 ms + 390 ms v; else note row int(13 v) at the tempo
        kRightTime, // as kLeftTime, for the right side
        kFeedback,  // linear gain of the crossed feedback, v
        kLevel,     // target of the smoothed echo level, v
        kTempoSync, // storing re-applies both times
        kNumParams
    };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    FxPingPongDelay();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;

    int lineLength() const { return m_lines[0].length(); }
    float targetDelay(int side) const { return m_target[static_cast<size_t>(side)]; }
    float currentDelay(int side) const { return m_delay[static_cast<size_t>(side)]; }

private:
    void applyOtherParameter(int index, float value) override;
    float timeInUseMs() const override;
    float timeInUseMs(int knob) const override;
    // The time knobs are the sides' indexes.
    void applyTime(int side) override;
    void body(const ProcessParam& param);

    std::array<float, 2> m_target{}; // samples
    float m_feedback = 0.0f;
    float m_level = 0.0f; // smoothed, starts silent
    float m_levelTarget = 0.0f;
    std::array<DelayLine, 2> m_lines;
    std::array<float, 2> m_delay{};  // samples, gliding toward the targets
    std::array<float, 2> m_output{}; // the last reads; each feeds the other line
};

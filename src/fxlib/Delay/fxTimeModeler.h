#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxCommon.h"
#include "Common/FxFrame.h"
#include "Delay/DelayLine.h"

#include <array>

// A rhythm delay ("TimeModeler"): eight switchable taps, each with its own
// time, level and stereo position, inside one repeating cycle that is a bar
// at the tempo or a fixed 2 or 4 seconds. The taps read the band-limited
// input; their sum passes the loop filters and returns once per cycle
// (plus one sample) through a feedback line, losing level and bandwidth on
// every pass. Treble and bass shelves colour the wet signal. One instance
// takes both channels; a mono block sums the taps without their positions.
class fxTimeModeler : public FxFrame {
public:
    static constexpr int kTaps = 8;
    // Tap j owns 4 j (time, share of the cycle), 4 j + 1 (level), 4 j + 2
    // (position, 0 left, 0.5 centre, 1 right) and 4 j + 3 (switch, on at 0.5).
    enum TapParam { kTapTime, kTapLevel, kTapPosition, kTapSwitch, kParamsPerTap };
    enum Param {
        kGrid = kTaps * kParamsPerTap, // 0 quarter notes, 0.001 triplets, 0.002 fixed length (index / 1000)
        kDivision,                     // grid steps 0, 1, 2 in the bar modes; 2000 or 4000 ms in fixed length
        kFeedback,                     // T(v)
        kUnused,                       // stored only
        kWetLevel,                     // T(v)
        kTreble,                       // shelf at 2500 Hz, 24 v - 12 dB
        kBass,                         // shelf at 200 Hz, 24 v - 12 dB
        kBandLimit,                    // loop and input low-pass 9900 to 1400 Hz, high-pass 20 to 150 Hz
        kNumParams
    };
    enum GridMode { kQuarterNote, kTripletNote, kTimeLength };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    fxTimeModeler();

    using FxFrame::getParameterText;
    // The tap times and the division read the grid in use.
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;

    float cycleSamples() const { return m_cycleSamples; }
    float cycleMs() const { return m_cycleMs; }
    float tapDelay(int tap) const { return m_tapDelays[static_cast<size_t>(tap)]; }
    float feedbackGain() const { return m_feedback; }
    int gridMode() const { return m_gridMode; }
    int lineLength() const { return m_inputLines[0].length(); }

private:
    void applyParameter(int index, float value) override;
    void applyCycle();
    void applyTapTime(int tap);
    int stepsPerBeat() const;
    void body(const ProcessParam& param, int offset, int n);

    float m_wetLevel = 0.0f;
    float m_feedback = 0.0f;
    std::array<float, kTaps> m_tapDelays{}; // samples
    std::array<float, kTaps> m_tapLevels{};
    std::array<float, kTaps> m_tapPositions{};
    std::array<float, kTaps> m_tapSwitches{};
    float m_cycleSamples = 0.0f;
    float m_cycleMs = 0.0f;
    std::array<float, 2> m_loopState{}; // each channel's last output, fed back next sample
    std::array<DelayLine, 2> m_inputLines, m_loopLines;
    std::array<FiltBiquad, 2> m_treble, m_bass;
    std::array<FiltBiquad, 2> m_loopLowPass, m_inputLowPass;
    std::array<FiltOnePole, 2> m_loopHighPass, m_inputHighPass;
    int m_gridMode = kQuarterNote;
    // Per block and channel: the band-limited input, then the taps' sum.
    std::array<AutoBuffer, 2> m_filtered, m_taps;
};

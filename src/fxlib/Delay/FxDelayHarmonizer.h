#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxFrame.h"
#include "Common/ControlSteps.h"
#include "Delay/DelayLine.h"
#include "Delay/HarmonyVoices.h"

#include <array>
#include <memory>

// A four-voice harmonizer whose voices each feed their own echo line
// ("DelayHarmonizer"). The mono sum of the input drives four scale-aware
// shifters: voice 1 detects the played note and hands its frequency to
// voices 2 to 4 once per step of 128 samples (whatever the host's block
// lengths), so all agree on the note and each adds
// its own interval and octave in the key. Each shifted voice then repeats
// in a line at one, two, three or four quarters of the echo time (voices 1
// and 3 moved by the spread), with a common feedback that never passes the
// shifter again, so every repeat keeps the voice's pitch. The same voice mix
// joins each channel's dry signal.
class FxDelayHarmonizer : public FxFrame {
public:
    static constexpr int kVoices = 4;
    // Voice k (0 .. 3) owns kVoiceLevel + 3 k (level, linear), + 1 (interval:
    // d = 2 (v - 0.5), round(10 |d|) kept from 2 to 8, signed as d) and
    // + 2 (octave: -1 below 0.333, 0 below 0.666, +1 up to 1; above 1 stays).
    enum Param {
        kTempoSwitch, // tempo mode at 0.5 and above
        kTime,        // 1 ms to 1 s by a polynomial taper, or note row int(13 v) at the tempo
        kSpread,      // row round(1000 v) of the nine spread factors -1 .. +1 (voices 1 and 3)
        kFeedback,    // 0 to 0.9988 by a polynomial taper, all four lines
        kMix,         // dry full and wet 2 v up to 0.5, then wet full and dry 2 - 2 v
        kScale,       // minor above 0.5; resets the shifters, then applies the key again
        kKey,         // C = 0 .. B = 0.011 (index / 1000)
        kUnused,      // stored only
        kVoiceLevel,
        kVoiceInterval,
        kVoiceOctave,
        kNumParams = kVoiceLevel + 3 * kVoices
    };
    enum Role { kMaster = 0, kSlave = 1 };

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;

    // A key and scale the key control selects: row r is key r / 2 (C = 0),
    // scale r % 2 (0 major, 1 minor).
    struct ScaleType {
        int row;
        const wchar_t* name;
        int key;
        int scale;
    };
    static const std::array<ScaleType, 24> s_ScaleTypeDatabase;
    struct Spread {
        float factor;
        const wchar_t* text;
    };
    static const std::array<Spread, 9> s_SpreadTable;

    // Four phase-vocoder harmonizer voices.
    FxDelayHarmonizer();
    // Voice 1's shifter becomes the master, the others slaves.
    explicit FxDelayHarmonizer(std::unique_ptr<HarmonyVoices> voices);

    // The texts that read the effect's state: the time in use, the scale and
    // key chosen, the mix, each voice's level, interval and octave; "empty"
    // outside the table.
    std::wstring getParameterText(int index) override;
    // The key's text reads the scale chosen; outside the table, "%1.1f" of
    // 10 v held to 0 .. 1.
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;

    int lineLength() const { return m_lines[0].length(); }
    float targetDelay(int voice) const { return m_targetDelay[static_cast<size_t>(voice)]; }
    float spreadOffset(int voice) const { return m_offset[static_cast<size_t>(voice)]; }
    float feedbackGain() const { return m_feedback; }
    int interval(int voice) const { return m_interval[static_cast<size_t>(voice)]; }
    int octave(int voice) const { return m_octave[static_cast<size_t>(voice)]; }
    int key() const { return m_key; }
    int scale() const { return m_scale; }

private:
    // Stores every value as given; the laws hold it themselves.
    void applyParameter(int index, float value) override;
    bool tempoMode() const { return m_tempoSwitch >= 0.5f; }
    void applyTime();
    void applySpread();
    void applyKey();
    void applyHarmony(int voice);
    void body(const ProcessParam& param, int offset, int n);

    float m_tempoSwitch = 0.0f;
    float m_dryTarget = 0.0f, m_wetTarget = 0.0f;
    float m_wet = 0.0f, m_dry = 0.0f; // glide to the targets; silent at first
    float m_feedback = 0.0f;
    std::array<float, kVoices> m_targetDelay{}; // samples
    std::array<float, kVoices> m_delay{};       // samples, gliding to target + offset
    std::array<float, kVoices> m_delayRate{};   // the rate m_delay counts samples at
    std::array<float, kVoices> m_offset{};      // samples; voices 2 and 4 stay at 0
    std::array<float, kVoices> m_levelTarget{};
    std::array<float, kVoices> m_level{};
    std::array<float, kVoices> m_lastRead{}; // each line's feedback source
    std::array<DelayLine, kVoices> m_lines;
    std::array<AutoBuffer, kVoices> m_voiceBuffers;
    AutoBuffer m_mono;
    std::unique_ptr<HarmonyVoices> m_shifters;
    ControlSteps m_noteSteps;
    int m_key = 0;
    int m_scale = 0;
    int m_keyRow = 0;
    std::array<int, kVoices> m_interval{};
    std::array<int, kVoices> m_octave{};
    int m_minor = 0;
    float m_levelThreshold = 0.0f; // handed to every shifter, never changed
};

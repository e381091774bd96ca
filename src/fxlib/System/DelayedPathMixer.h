#pragma once

#include "System/DualPathFrame.h"

#include <array>

// What the two mixers that delay each path share: six parameters (level, pan
// and delay of path A, then of path B), the delay lines and their indices.
// Inputs arrive in four slots (path A channels 0 and 1, then path B's);
// outputs are ordinary left and right channels.
class DelayedPathMixer : public DualPathFrame {
public:
    enum Param {
        kLevelA, // knob 0..1 through the level law
        kPanA,   // 0 left, 0.5 centre, 1 right
        kDelayA, // 0..1: 0 .. 3 ms
        kLevelB,
        kPanB,
        kDelayB,
        kNumParams
    };
    static constexpr int kLineLength = 10000;

    // The levels, pans and delays read as what is in use.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;

protected:
    // levelOffsetDb is added to the shared level law; silentAtZero makes knob
    // position 0 pass nothing.
    DelayedPathMixer(float levelOffsetDb, bool silentAtZero);

    virtual std::wstring levelText(float db) const = 0;

    // Writes sample i of both paths into the lines, then reads the delayed
    // samples: all inputs are taken before any output of the sample is written.
    void delayed(const ProcessParam& p, int i, float& a0, float& a1, float& b0, float& b1)
    {
        const bool stereo = p.iChannels >= 2;
        lines[0][static_cast<size_t>(write_a)] = p.inputs[0][i];
        if (stereo)
            lines[1][static_cast<size_t>(write_a)] = p.inputs[1][i];
        read_a = write_a - delay_a_samples;
        if (read_a < 0)
            read_a += kLineLength;
        write_a = write_a >= kLineLength - 1 ? 0 : write_a + 1;

        lines[2][static_cast<size_t>(write_b)] = p.inputs[2][i];
        if (stereo)
            lines[3][static_cast<size_t>(write_b)] = p.inputs[3][i];
        read_b = write_b - delay_b_samples;
        if (read_b < 0)
            read_b += kLineLength;
        write_b = write_b >= kLineLength - 1 ? 0 : write_b + 1;

        a0 = lines[0][static_cast<size_t>(read_a)];
        a1 = lines[1][static_cast<size_t>(read_a)];
        b0 = lines[2][static_cast<size_t>(read_b)];
        b1 = lines[3][static_cast<size_t>(read_b)];
    }

    float gain_a = 1.0f, gain_b = 1.0f;
    float level_a_db = 0.0f, level_b_db = 0.0f;
    float pan_a = 0.5f, pan_b = 0.5f;
    float delay_a_ms = 0.0f, delay_b_ms = 0.0f;
    int delay_a_samples = 0, delay_b_samples = 0;
    // Path A channel 0, path A channel 1, path B channel 0, path B channel 1.
    std::array<std::array<float, kLineLength>, 4> lines{};
    int write_a = 0, read_a = 0, write_b = 0, read_b = 0;

private:
    void applyParameter(int index, float value) override;
    float levelDb(float x) const;
    static float delayMs(float value);

    float level_offset_db;
    bool silent_at_zero;
};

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

    // Writes sample i of both paths into the lines (their second channels
    // only when Stereo: the caller's loop knows which block it runs), then
    // reads the delayed samples: all inputs are taken before any output of
    // the sample is written.
    template <bool Stereo>
    void delayed(const ProcessParam& p, int i, float& a0, float& a1, float& b0, float& b1)
    {
        writePath<0, Stereo>(p, i, write_a, read_a, delay_a_samples);
        writePath<2, Stereo>(p, i, write_b, read_b, delay_b_samples);
        a0 = lines[0][static_cast<size_t>(read_a)];
        a1 = lines[1][static_cast<size_t>(read_a)];
        b0 = lines[2][static_cast<size_t>(read_b)];
        b1 = lines[3][static_cast<size_t>(read_b)];
    }

    // Sample i of the path whose channels arrive in slots First and First + 1
    // into its lines, then the path's read position for its delay and its
    // next write position.
    template <int First, bool Stereo>
    [[gnu::always_inline]] void writePath(const ProcessParam& p, int i, int& write, int& read, int delay)
    {
        lines[First][static_cast<size_t>(write)] = p.inputs[First][i];
        if constexpr (Stereo)
            lines[First + 1][static_cast<size_t>(write)] = p.inputs[First + 1][i];
        read = write - delay;
        if (read < 0)
            read += kLineLength;
        write = write >= kLineLength - 1 ? 0 : write + 1;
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

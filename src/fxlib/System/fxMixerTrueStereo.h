#pragma once

#include "System/DualPathFrame.h"

#include <array>

// The dual-path mixer of the audio engine: a level and a pan per path, the
// pan a true-stereo balance (stereo mode) or a linear pan of the summed path
// (mono mode). Inputs arrive in four slots (path A channels 0 and 1, then
// path B's); it always writes the left and right outputs. Knob 0.76 is unity.
class fxMixerTrueStereo final : public DualPathFrame {
public:
    enum Param {
        kMode,   // < 0.5 mono (summed paths, linear pan), else stereo (balance)
        kLevelA, // knob 0..1 through the level law
        kPanA,   // 0 left, 0.5 centre, 1 right
        kLevelB,
        kPanB,
        kNumParams
    };
    enum Mode { kMono = 0, kStereo = 1 };

    // Weights with which each input channel of a path reaches each output.
    struct Balance {
        float ll = 1.0f, lr = 0.0f, rl = 0.0f, rr = 1.0f;
    };

    fxMixerTrueStereo();

    // The mode, levels and pans read as what is in use.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void reset() override {}
    void onSampleRateChanged() override { reset(); }
    void process(const ProcessParam& param) override;

    // The balance of one path at pan p, with the dB values it came from.
    static Balance balanceFor(float pan, std::array<float, 4>& db);
    const Balance& balanceA() const { return balance_a; }
    const Balance& balanceB() const { return balance_b; }

private:
    void applyParameter(int index, float value) override;
    static float levelDb(float x);

    int mode = kStereo;
    float gain_a = 1.0f, gain_b = 1.0f;
    float level_a_db = 0.0f, level_b_db = 0.0f;
    float pan_a = 0.5f, pan_b = 0.5f;
    Balance balance_a;
    std::array<float, 4> balance_a_db{0.0f, -60.0f, -60.0f, 0.0f};
    Balance balance_b;
    std::array<float, 4> balance_b_db{0.0f, -60.0f, -60.0f, 0.0f};
};

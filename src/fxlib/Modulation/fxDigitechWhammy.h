#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxFrame.h"
#include "Common/pitch/PvPitchShiftWhammy.h"
#include "Common/ControlSteps.h"

#include <array>

// Expression-pedal pitch shifter. Shifter mode bends the whole signal from
// its own pitch (heel) to one of nine intervals (toe); Harmony mode moves a
// shifted copy between the two intervals of a pair and mixes it with the dry
// signal. The pedal glides once per step of 128 samples, whatever the
// host's block lengths; the shifter smooths each step over its hops. Mono:
// one instance per channel.
class fxDigitechWhammy : public FxFrame {
public:
    enum Param {
        kInterval, // int(10 v): Shifter rows 0..9, Harmony pairs 0..8
        kMix,      // Harmony: share of the shifted copy, P(v), gliding 1 % per sample
        kPedal,    // 0 heel .. 1 toe
        kMode,     // floor(v): 0 Shifter, 1 Harmony (the text changes at 0.5)
        kNumParams
    };
    enum Mode { Shifter = 0, Harmony = 1 };

    struct Interval {
        const wchar_t* name;
        float semitones; // at the toe
    };
    // Harmony: the shift at pedal position e is heel + (toe - heel) e.
    struct HarmonyPair {
        const wchar_t* name;
        float heel, toe;
    };
    static constexpr int kShifterRows = 10;
    static constexpr int kHarmonyRows = 9;
    static const std::array<Interval, kShifterRows> kShifterTable;
    static const std::array<HarmonyPair, kHarmonyRows> kHarmonyTable;
    static constexpr float kWetGain = 1.5f;

    fxDigitechWhammy();

    // The interval reads a row of the mode in use; the stored mix reads as a
    // percentage in Harmony and "Off" in Shifter.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    // The interval lists the rows of the mode in use.
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    // The shift in semitones a mode, row and pedal position ask for.
    static float shiftFor(Mode mode, int row, float pedal);

    Mode mode() const { return mode_; }
    float pedal() const { return pedal_; }
    float mixTarget() const { return mixTarget_; }
    const PvPitchShiftWhammy& shifter() const { return shifter_; }

private:
    void applyParameter(int index, float value) override;
    void block(const float* in, float* out, int n);
    void glidePedal();
    // The shifted and direct signals into the output, at the pedal in use.
    void mixOutput(const float* dry, const float* shifted, float* out, int n);
    std::wstring text(int index, float value, bool stored);

    AutoBuffer shifted_, dry_;
    float mix_ = 0.0f;
    float mixTarget_ = 0.0f;
    float pedal_ = 0.0f;
    float pedalTarget_ = 0.0f;
    Mode mode_ = Shifter;
    PvPitchShiftWhammy shifter_;
    ControlSteps pedalSteps_;
    int shifterRow_ = 0;
    int harmonyRow_ = 0;
};

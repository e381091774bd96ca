#pragma once

#include "Amp/FilterSlotFrame.h"

#include <array>
#include <span>

// One row of an extra tone knob's law: the settings of every slot and the
// output level at one knob position.
struct ExToneRow {
    float x;
    std::array<std::array<float, 3>, 6> slots; // gain dB, frequency Hz, q
    float outputDb;
};

// One amplifier's extra tone knob: its name, which part of its table the knob
// sweeps (x = offset + scale * v), its slot kinds and its rows.
struct ExToneType {
    const wchar_t* name;
    float xOffset;
    float xScale;
    std::span<const int> kinds;
    std::span<const ExToneRow> rows;
};

inline constexpr int kNumExToneTypes = 19;
const ExToneType& exToneType(int index);

// The amp-specific extra tone knob (presence, depth, resonance, cut, colour,
// high mid): up to six biquads and an output level moving with the knob.
class tarnOneExToneControl : public FilterSlotFrame<6> {
public:
    enum Param { kType, kValue, kNumParams };

    tarnOneExToneControl();
    using FxFrame::getParameterText;
    std::wstring getParameterText(int index, float value) override;

    float outputGain() const { return outputGain_; }
    int type() const { return type_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    void resetAllFilters();
    void updateToneFilters();
    std::wstring typeText(float value) const;

    int type_ = 0;
    float value_ = 0.5f;
    float outputGain_ = 1.0f;
};

#pragma once

#include "Amp/FilterSlotFrame.h"

#include <array>
#include <span>

// A filter of a switch setting: slot, kind, gain dB, frequency Hz, q.
struct ExSwitchFilter {
    int slot;
    int kind;
    float gainDb;
    float frequencyHz;
    float q;
};

// The filters and output level of one engaged switch position.
struct ExSwitchSetting {
    std::span<const ExSwitchFilter> filters;
    float outputDb;
};

// One amplifier's tone switch. A two-position switch engages `engaged` above
// 0.5; a three-position switch engages `engaged` in position 1, `position3`
// in position 3, and is bypassed in position 2 (holding `position2` values).
struct ExSwitchType {
    const wchar_t* name;
    bool threePositions;
    ExSwitchSetting engaged;
    ExSwitchSetting position2;
    ExSwitchSetting position3;
};

inline constexpr int kNumExSwitchTypes = 16;
const ExSwitchType& exSwitchType(int index);

// The amp-specific extra tone switch (bright, deep, tight, cut, boost, mid,
// voicing): up to five biquads and an output level, engaged or bypassed.
class tarnOneExToneSwitch : public FilterSlotFrame<5> {
public:
    enum Param { kType, kValue, kNumParams };

    tarnOneExToneSwitch();
    using FxFrame::getParameterText;
    std::wstring getParameterText(int index, float value) override;

    float outputGain() const { return outputGain_; }
    bool engaged() const { return engaged_; }
    // 1, 2 or 3 for a three-position type, else 1 when engaged and 2 when not.
    int position() const;

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    void resetAllFilters();
    void setSwitchFilters();
    std::wstring typeText(float value) const;
    std::wstring valueText() const;

    int type_ = 0;
    int positionsMode_ = 0; // 0: two positions, 1: three positions
    float value_ = 0.0f;
    bool engaged_ = false;
    float outputGain_ = 1.0f;
};

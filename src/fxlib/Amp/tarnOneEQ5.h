#pragma once

#include "Amp/FilterSlotFrame.h"

#include <array>

// The classic amp's five-band parametric EQ: five biquads in series, each with
// its gain (dB), frequency (Hz), q, kind and on switch in physical units.
class tarnOneEQ5 : public FilterSlotFrame<5> {
public:
    static constexpr int kNumBands = 5;
    // Parameter index = 5 * band + field.
    enum Field { kGain, kFrequency, kQ, kKind, kOn, kNumFields };
    static constexpr int kNumParams = kNumBands * kNumFields;

    tarnOneEQ5();
    // The stored texts read the band's limited settings, its kind's name and
    // its switch; an index outside the count reads empty.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;

    // The limited settings, kind and on switch of a band, and its filter.
    const FilterSlot& band(int b) const { return slot(b); }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    void updateEQ(int b);
};

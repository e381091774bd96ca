#pragma once

#include "Amp/FilterSlotFrame.h"

#include <array>

// The classic amp's five-band graphic EQ: five sliders, each voicing one or
// two fixed-frequency biquads, and a switch taking the whole EQ in or out.
class tarnOneGraphicEQ5 : public FilterSlotFrame<7> {
public:
    enum Param { kOn, kBand1, kBand2, kBand3, kBand4, kBand5, kNumParams };
    static constexpr int kNumSlots = 7; // band 1: slots 0, 1; bands 2-4: 2, 3, 4; band 5: 5, 6

    tarnOneGraphicEQ5();
    using FxFrame::getParameterText;
    std::wstring getParameterText(int index, float value) override;

    bool isOn() const { return on_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    void updateBand(int band);

    bool on_ = true;
};

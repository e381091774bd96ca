#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FilterSlot.h"
#include "Common/MonoFrame.h"

#include <array>

// The classic amp's five-band graphic EQ: five sliders, each voicing one or
// two fixed-frequency biquads, and a switch taking the whole EQ in or out.
class tarnOneGraphicEQ5 : public MonoFrame {
public:
    enum Param { kOn, kBand1, kBand2, kBand3, kBand4, kBand5, kNumParams };
    static constexpr int kNumSlots = 7; // band 1: slots 0, 1; bands 2-4: 2, 3, 4; band 5: 5, 6

    tarnOneGraphicEQ5();
    using FxFrame::getParameterText;
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;

    const FilterSlot& slot(int index) const { return slots_[static_cast<size_t>(index)]; }
    bool isOn() const { return on_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    void updateBand(int band);

    AutoBuffer work_;
    bool on_ = true;
    std::array<FilterSlot, kNumSlots> slots_;
};

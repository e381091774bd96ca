#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FilterSlot.h"
#include "Common/FxCommon.h"

#include <array>

// The classic amp's five-band parametric EQ: five biquads in series, each with
// its gain (dB), frequency (Hz), q, kind and on switch in physical units.
class tarnOneEQ5 : public FxCommon {
public:
    static constexpr int kNumBands = 5;
    // Parameter index = 5 * band + field.
    enum Field { kGain, kFrequency, kQ, kKind, kOn, kNumFields };
    static constexpr int kNumParams = kNumBands * kNumFields;

    tarnOneEQ5();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void process(float** in, float** out, int numSamples) override;
    void reset() override;
    void onSampleRateChanged() override;

    // The limited settings, kind and on switch of a band, and its filter.
    const FilterSlot& band(int b) const { return bands_[static_cast<size_t>(b)]; }

private:
    void updateEQ(int b);

    std::array<float, kNumParams> params_{};
    AutoBuffer work_;
    std::array<FilterSlot, kNumBands> bands_;
};

#pragma once

#include "Common/FiltOnePole.h"
#include "Common/FxCommon.h"

// One-knob hiss filter: a first-order low-pass whose corner the knob moves
// from 5000 Hz (0) down to 1500 Hz (1). Unity gain at 0 Hz.
class FxNoiseFilterBasic : public FxCommon {
public:
    enum Param {
        kAmount, // corner (1 - v) 3500 + 1500 Hz
        kNumParams
    };

    FxNoiseFilterBasic();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void onSampleRateChanged() override;
    // Forgets the filter's memory, so the effect switched back on starts
    // from silence.
    void reset() override;
    void process(float** in, float** out, int numSamples) override;

    // The corner a value sets, held within 1500..5000 Hz: further out the
    // pole would leave the unit interval.
    static float cornerHz(float value);
    const FiltOnePole& filter() const { return filter_; }

private:
    float amount_ = 0.6f;
    FiltOnePole filter_;
};

#pragma once

#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"

// One-knob hiss filter: a first-order low-pass whose corner the knob moves
// from 5000 Hz (0) down to 1500 Hz (1). Unity gain at 0 Hz.
class FxNoiseFilterBasic : public FxFrame {
public:
    enum Param {
        kAmount, // corner (1 - v) 3500 + 1500 Hz
        kNumParams
    };

    FxNoiseFilterBasic();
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
    void applyParameter(int index, float value) override;

    FiltOnePole filter_;
};

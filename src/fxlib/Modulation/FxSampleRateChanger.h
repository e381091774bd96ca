#pragma once

#include "Common/FxFrame.h"
#include "Modulation/SampleRateReducer.h"

// The SampleRateReducer block as an effect with its rate knob and power
// switch. Mono, not registered: owned by the lo-fi amp.
class FxSampleRateChanger : public FxFrame {
public:
    enum Param {
        kRate, // step table from 44100 Hz (below 0.05) down to 2000 Hz (0.9 and above)
        kNumParams
    };

    static constexpr int kGlideStep = SampleRateReducer::kGlideStep;
    static constexpr float kHighestRate = SampleRateReducer::kHighestRate;
    static constexpr float kLowestRate = SampleRateReducer::kLowestRate;

    FxSampleRateChanger();

    using FxFrame::getParameterText;
    // The stored rate reads "FS" and the rate it steps to; a value's text is
    // the plain knob's.
    std::wstring getParameterText(int index) override;
    void reset() override;
    // For an owner whose reset keeps state: the filter and resampler
    // memories that are not finite go to rest, the rest stays.
    void clearNonFiniteState() { reducer_.clearNonFiniteState(); }
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    float targetRate() const { return reducer_.targetRate(); }
    float runningRate() const { return reducer_.runningRate(); }
    // Host samples from the input to the output.
    int latency() const { return reducer_.latency(); }

private:
    void applyParameter(int index, float value) override;

    SampleRateReducer reducer_;
};

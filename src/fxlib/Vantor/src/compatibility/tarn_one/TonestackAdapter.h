#pragma once

#include "Common/FxCommon.h"
#include "Vantor/src/tonestack/ToneStackRuntime.h"

#include <array>
#include <string>

// "Amp.TonestackX": the bass, middle and treble of the nine Vantor
// amplifiers, one mono instance per channel. Each model plays its tone-stack
// grid after a fixed make-up gain, with its own remap of the knob travel.
class TonestackAdapter : public FxCommon {
public:
    enum Param {
        kModel,  // round(v x 1000): 0 .. 8, any other number plays the EVH table without remap
        kBass,   // 0 .. 1
        kMiddle, // 0 .. 1
        kTreble, // 0 .. 1
        kTone,   // stored and reported only
        kNumParams
    };

    TonestackAdapter();

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void process(float** in, float** out, int numSamples) override;
    void process(const ProcessParam& param) override;
    void reset() override;
    void onSampleRateChanged() override;

    std::wstring getCurrentModelName() const;

private:
    void applyKnobs();

    std::array<float, kNumParams> params_{};
    ToneStackRuntime runtime_;
    float makeupGain_ = 2.710192f; // linear
    int modelNumber_ = 0;
};

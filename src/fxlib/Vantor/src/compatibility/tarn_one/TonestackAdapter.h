#pragma once

#include "Common/MonoFrame.h"
#include "Vantor/src/tonestack/ToneStackRuntime.h"

#include <string>

// "Amp.TonestackX": the bass, middle and treble of the nine Vantor
// amplifiers, one mono instance per channel. Each model plays its tone-stack
// grid after a fixed make-up gain, with its own remap of the knob travel.
class TonestackAdapter : public MonoFrame {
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

    // The stored value reads as a plain knob; a value the host asks about
    // names the model it plays.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;

    std::wstring getCurrentModelName() const;

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    void applyKnobs();

    ToneStackRuntime runtime_;
    float makeupGain_ = 2.710192f; // linear
    int modelNumber_ = 0;
};

#pragma once

#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Vantor/src/preamp/Preamp.h"

#include <string>

// "Amp.PreampX": the Vantor preamp playing one of its nine compiled-in
// presets with a gain knob; one mono instance per channel.
class PreampAdapter : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kModel, // round(v x 1000): 0 .. 8, any other number plays model 0
        kGain,  // the preamp's gain knob, 0 .. 1
        kNumParams
    };

    PreampAdapter();

    // The stored value reads as a plain knob; a value the host asks about
    // names the model it plays.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void process(float** in, float** out, int numSamples) override;
    void process(const ProcessParam& param) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
    void reset() override;
    void onSampleRateChanged() override;

    std::wstring getCurrentModelName() const;
    const qv::vantor::Preamp& engine() const { return preamp_; }

private:
    void applyParameter(int index, float value) override;

    qv::vantor::Preamp preamp_{4096};
};

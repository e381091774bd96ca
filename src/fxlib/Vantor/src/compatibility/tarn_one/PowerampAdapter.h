#pragma once

#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Vantor/src/poweramp/Poweramp.h"

#include <string>

// "Amp.PowerampX": the Vantor power amp playing one of its nine compiled-in
// presets with master and presence knobs; one mono instance per channel.
class PowerampAdapter : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kModel,    // round(v x 1000): 0 .. 8, any other number plays model 0
        kMaster,   // 0 .. 1
        kPresence, // 0 .. 1, flat at 0.5
        kNumParams
    };

    PowerampAdapter();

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
    const qv::vantor::Poweramp& engine() const { return poweramp_; }

private:
    void applyParameter(int index, float value) override;

    qv::vantor::Poweramp poweramp_{4096};
};

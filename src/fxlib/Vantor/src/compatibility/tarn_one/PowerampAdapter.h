#pragma once

#include "Common/FxCommon.h"
#include "Common/PairedFx.h"
#include "Vantor/src/poweramp/Poweramp.h"

#include <array>
#include <string>

// "Amp.PowerampX": the Vantor power amp playing one of its nine compiled-in
// presets with master and presence knobs; one mono instance per channel.
class PowerampAdapter : public FxCommon, public DravikLib::PairedFx {
public:
    enum Param {
        kModel,    // round(v x 1000): 0 .. 8, any other number plays model 0
        kMaster,   // 0 .. 1
        kPresence, // 0 .. 1, flat at 0.5
        kNumParams
    };

    PowerampAdapter();

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void process(float** in, float** out, int numSamples) override;
    void process(const ProcessParam& param) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
    void reset() override;
    void onSampleRateChanged() override;

    std::wstring getCurrentModelName() const;
    const qv::vantor::Poweramp& engine() const { return poweramp_; }

private:
    qv::vantor::Poweramp poweramp_{4096};
    std::array<float, kNumParams> params_{};
};

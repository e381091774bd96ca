#pragma once

#include "Common/filters/FiltOnePole.h"
#include "Common/FxCommon.h"

// A small stereo effect that lives outside the registry: a gain and a
// one-pole low-pass per channel. Tests of the frame and of the conformance
// suite itself run it.
class ProbeFx : public FxCommon {
public:
    enum Param { kGain, kCutoff, kNumParams };

    ProbeFx();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index, float value) override;
    std::wstring getParameterName(int index) override;
    void process(const ProcessParam& param) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void reset() override;
    void onSampleRateChanged() override;

    int resets = 0;

private:
    float params_[kNumParams] = {0.5f, 1.0f};
    FiltOnePole lowPass_[2];
};

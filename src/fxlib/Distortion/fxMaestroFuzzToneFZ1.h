#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Distortion/FuzzMember.h"

// A fuzz pedal without an envelope: an attack-dependent low shelf, three
// fixed shelves and the sag shelf into the knee clipper with a fixed bias
// chosen by the sag switch, at twice the rate; a 10 Hz DC blocker and the
// volume follow. Volume, attack and sag.
class fxMaestroFuzzToneFZ1 : public FuzzMember {
public:
    fxMaestroFuzzToneFZ1();
    using FuzzMember::getParameterText;
    // The sag text of a given value reads "(FZ1) Sag 1" and "(FZ1) Sag 2".
    std::wstring getParameterText(int index) override;
    void onSampleRateChanged() override;

    float drive() const { return drive_; }
    float attackShelfDb() const { return shelfDb_; }
    float attackShelfHz() const { return shelfHz_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltBiquad attackShelf_, shelf62_, shelf6700_, shelf17000_, sagShelf_;
    // At 22.05 and 32 kHz the 17 kHz shelf lies above Nyquist and is left out.
    bool shelf17000On_ = true;
    FiltOnePole dcBlocker_;
    float drive_ = 1.0f, shelfDb_ = 0.0f, shelfHz_ = 30.0f;
    float bias_ = 0.0f, clipGain_ = 1.0f, outputGain_ = 1.0f;
};

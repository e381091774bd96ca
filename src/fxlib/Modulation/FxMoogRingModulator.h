#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/MonoFrame.h"

#include <array>
#include <string>

// A ring modulator: the input, raised by a level control, high-passed at
// 20 Hz and bent by a quartic tube curve, is multiplied by a cosine carrier
// (LO or HI range) that a slow sine or square modulator sweeps; a mix blends
// the modulated and the shaped signal. Mono.
class FxMoogRingModulator : public MonoFrame {
public:
    enum Param {
        kAmount,    // carrier swing 0.4 v (up to plus and minus 40 %)
        kWave,      // sine above 0.5, else square (the text reads "Square" only at 0)
        kModRate,   // 0.1 to 25 Hz in four straight pieces
        kLevel,     // -5 to +10 dB
        kMix,       // share of the ring-modulated signal
        kRange,     // "LO" below 0.5, else "HI"
        kFrequency, // carrier by third of the knob and range
        kNumParams
    };

    FxMoogRingModulator();

    using FxFrame::getParameterText;
    // The frequency reads in the range now set.
    std::wstring getParameterText(int index, float value) override;
    void onSampleRateChanged() override;

    static float modulatorRateHz(float v);
    static float carrierHz(float v, bool hi);
    static std::wstring frequencyText(float hz);
    float carrierTarget() const { return carrier_; }
    float carrierInUse() const { return carrierInUse_; }
    float modRateHz() const { return modRate_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    bool hiRange() const;

    FiltOnePole highPass_;
    AudioNonLinearCurve curve_;
    AutoBuffer work_;
    float amount_ = 0.0f, modRate_ = 1.0f, levelTarget_ = 1.0f, mixTarget_ = 0.0f, carrier_ = 5.0f;
    bool sine_ = true;
    float level_ = 0.0f, mix_ = 0.0f, carrierInUse_ = 5.0f;
    int carrierCounter_ = 0, modCounter_ = 0;
};

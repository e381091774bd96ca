#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/shapers/GainKnob.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"

// The bass drive with a parallel clean path: the input through a smoothed
// level gate, a high cut and a low cut, driven through a taper into a
// rational saturator at twice the rate, voiced by a knob-data tone stage
// and blended with the clean input before the level.
class fxBassDeluxe : public DriveFx {
public:
    enum Param { kBlend, kLevel, kTone, kDrive, kGateThreshold, kLowCut, kHighCut, kNumParams };

    static const KnobDataTable toneKnobTS9_22, toneKnobTS9_32, toneKnobTS9_44, toneKnobTS9_48, toneKnobTS9_88,
        toneKnobTS9_96;
    // The table serving a rate (the nearest table rate's).
    static const KnobDataTable& toneTable(float rate);
    // The low cut's frequency for its knob: 125 + 1625 law3(v), exactly 1750 at 1.
    static float lowCutHz(float v);

    fxBassDeluxe();
    void reset() override;
    void onSampleRateChanged() override;

    float blendTarget() const { return blend_.target; }
    float levelTarget() const { return level_.target; }
    float gateThreshold() const { return gateThreshold_; }
    float gateCoeff() const { return gateCoeff_; }
    float lowCutFrequency() const { return lowCutHz_; }
    const FiltBiquad& highCut() const { return highCut_; }
    const GainKnob& toneStage() const { return tone_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;

    float gate_ = 0.0f, gateCoeff_ = 0.0f, gateThreshold_ = 0.0f;
    float lowCutHz_ = 125.0f;
    FiltBiquad highCut_, lowCut_;
    Taper drive_;
    FiltOnePole dcBlocker_;
    GainKnob tone_;
    SampleGlide blend_, level_; // 1 % per sample
    const GuardedRational saturator_ = distortionCurve(1.0f, 1.0f);
    Antiderivative<GuardedRational> shaper_;
    OversampledStage stage_;
};

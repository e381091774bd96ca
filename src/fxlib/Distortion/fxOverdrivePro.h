#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/shapers/GainKnob.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

// The overdrive with a switchable mid boost: the drive scales the signal
// into the rational clipper (twice the rate, fixed input gain 2) behind an
// optional 750 Hz boost and a 500 Hz high-pass; a 1000 Hz low-pass, a fixed
// 550 Hz dip and a knob-data tone stage follow.
class fxOverdrivePro : public DriveFx {
public:
    enum Param { kDrive, kTone, kLevel, kMidBoost, kMidBoostSwitch, kNumParams };

    static const KnobDataTable toneKnobTS9_22, toneKnobTS9_32, toneKnobTS9_44, toneKnobTS9_48, toneKnobTS9_88,
        toneKnobTS9_96;
    // The table serving a rate (the nearest table rate's).
    static const KnobDataTable& toneTable(float rate);

    fxOverdrivePro();
    void reset() override;
    void onSampleRateChanged() override;

    bool boostIn() const { return boostIn_; }
    const FiltBiquad& midBoost() const { return midBoost_; }
    const GainKnob& toneStage() const { return tone_; }
    const Taper& driveTaper() const { return drive_; }
    const Taper& levelTaper() const { return level_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;

    Taper drive_, level_;
    FiltBiquad midBoost_, dip_;
    FiltOnePole highPass_, lowPass_;
    FiltBiquad dcBlocker_; // as a first-order section
    GainKnob tone_;
    bool boostIn_ = true;
    const GuardedRational clipper_ = distortionCurve(2.0f, 1.0f);
    Antiderivative<GuardedRational> shaper_;
    OversampledStage stage_;
};

#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveFx.h"

// The valve-tone pedal: a gain taper into a biased rational valve curve (the
// 6G6GB's) between two DC blockers, a one-pole tone low-pass and the volume.
class fxVoxV810ValveTone : public DriveFx {
public:
    enum Param { kVolume, kGain, kTone, kNumParams };

    fxVoxV810ValveTone();
    void reset() override;
    void onSampleRateChanged() override;

    float volumeTarget() const { return volumeTarget_; }
    float toneHz() const { return toneHz_; }
    const Taper& gainTaper() const { return gain_; }
    const AudioNonLinearCurve& curve() const { return curve_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltOnePole inputHighPass_, dcBlockerIn_, dcBlockerOut_, tone_;
    Taper gain_;
    AudioNonLinearCurve curve_;
    float toneHz_ = 1500.0f;
    float volume_ = 0.0f, volumeTarget_ = 0.0f;
    OversampledStage stage_;
};

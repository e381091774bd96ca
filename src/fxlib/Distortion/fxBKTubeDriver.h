#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

// The tube-driver pedal: 24 to 40 dB of drive, band-limited by two one-pole
// filters, into a 12AX7 polynomial curve at twice the rate; then a treble
// shelf, a broad bass boost and the level.
class fxBKTubeDriver : public DriveFx {
public:
    enum Param { kLevel, kTreble, kBass, kDrive, kNumParams };

    fxBKTubeDriver();
    void reset() override;
    void onSampleRateChanged() override;

    float driveGain() const { return driveGain_; }
    float driveLowPassHz() const { return driveLowPassHz_; }
    const Taper& levelTaper() const { return level_; }
    const AudioNonLinearCurve& curve() const { return curve_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    float driveDb_ = 24.0f, driveGain_ = 1.0f, driveLowPassHz_ = 5000.0f;
    FiltOnePole inputHighPass_, driveLowPass_;
    FiltBiquad dcBlocker_; // as a first-order section
    AudioNonLinearCurve curve_;
    FiltBiquad treble_, bass_;
    Taper level_;
    OversampledStage stage_;
    Antiderivative<TubeQuarticCurve> shaper_;
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The basic distortion: a high-passed input into a hard-kneed rational
// clipper at twice the rate (a boost switch doubles its input), a fixed
// low-pass and a three-band EQ with a sweepable mid.
class fxDistortionBasic : public DriveFx {
public:
    enum Param { kTreble, kMidLevel, kMidFrequency, kBass, kLevel, kDrive, kBoost, kNumParams };

    // 200 + 1800 P(v) Hz.
    static float midFrequency(float v);

    fxDistortionBasic();
    void reset() override;
    void onSampleRateChanged() override;

    const GuardedRational& clipper() const { return clipper_; }
    const FiltBiquad& peak(int index) const { return peaks_[static_cast<size_t>(index)]; }
    const Taper& driveTaper() const { return drive_; }
    const Taper& levelTaper() const { return level_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void designMid();

    Taper drive_, level_;
    GuardedRational clipper_ = distortionCurve(2.0f, 0.5f);
    FiltOnePole highPass_, lowPass_;
    FiltBiquad dcBlocker_; // as a first-order section
    // treble, mid, bass peaks
    std::array<FiltBiquad, 3> peaks_;
    float midHz_ = 200.0f;
    OversampledStage stage_;
    Antiderivative<GuardedRational> shaper_;
};

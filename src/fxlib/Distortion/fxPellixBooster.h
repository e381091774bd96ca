#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Distortion/DriveFx.h"

#include <array>

// The voiced booster: a three-way voicing ("Mid", "Clean", "Fat"), a drive
// taper into a clamped, biased rational curve with a falling slope (so the
// signal comes out inverted and its half-waves clip at different levels),
// bass and treble shelves and the level.
class fxPellixBooster : public DriveFx {
public:
    enum Param { kGain, kLevel, kVoicing, kTreble, kBass, kNumParams };
    enum Voicing { kMidVoicing, kCleanVoicing, kFatVoicing };

    static Voicing voicingOf(float value);

    fxPellixBooster();
    using DriveFx::getParameterText;
    // The stored voicing reads as a knob ("5.0" for Clean), as it always has.
    std::wstring getParameterText(int index) override { return knobText(value(index)); }
    void reset() override;
    void onSampleRateChanged() override;

    float levelTarget() const { return levelTarget_; }
    const Taper& driveTaper() const { return drive_; }
    const AudioNonLinearCurve& curve() const { return curve_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    AudioNonLinearCurve curve_;
    Taper drive_;
    FiltOnePole dcBlockerIn_, dcBlockerOut_;
    FiltBiquad treble_, bass_, midPeak_;
    std::array<FiltBiquad, 2> fat_;
    float level_ = 0.0f, levelTarget_ = 0.0f;
};

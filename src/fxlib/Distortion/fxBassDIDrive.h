#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/filters/Tonestack.h"
#include "Common/shapers/GainKnob.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The bass DI and drive: a band-limited copy of the input through a presence
// stage and a drive taper into a rational saturator at twice the rate, added
// back to the clean input, voiced by fixed filters and a passive tone stack,
// blended with the clean input and levelled.
class fxBassDIDrive : public DriveFx {
public:
    enum Param { kLevel, kBlend, kTreble, kBass, kDrive, kPresence, kNumParams };

    static const KnobDataTable presenceSansamp_22, presenceSansamp_32, presenceSansamp_44, presenceSansamp_48,
        presenceSansamp_88, presenceSansamp_96;
    // The table serving a rate (the nearest table rate's).
    static const KnobDataTable& presenceTable(float rate);

    fxBassDIDrive();
    void reset() override;
    void onSampleRateChanged() override;

    float levelTarget() const { return levelTarget_; }
    float blendTarget() const { return blendTarget_; }
    const Taper& driveTaper() const { return drive_; }
    const Tonestack& tonestack() const { return tonestack_; }
    const GainKnob& presence() const { return presence_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;

    FiltOnePole inputHighPass_, outputHighPass_, dcBlocker_;
    // low shelf 300 Hz, band-pass 716 Hz
    std::array<FiltBiquad, 2> preDrive_;
    GainKnob presence_;
    Taper drive_;
    // low shelf 300 Hz, low-pass 2224 Hz, low-pass 2800 Hz, peak 424 Hz
    std::array<FiltBiquad, 4> post_;
    Tonestack tonestack_;
    float blend_ = 0.0f, blendTarget_ = 0.0f;
    float level_ = 0.0f, levelTarget_ = 0.0f;
    // The saturator, its input guarded below the curve's pole.
    const GuardedRational saturator_ =
        guardedRational(2.0f, 2.5f, 2.5866849f, -0.7319134f, 0.012284464f, 2.69229f, -0.8542217f);
    Antiderivative<GuardedRational> shaper_;
    OversampledStage stage_;
};

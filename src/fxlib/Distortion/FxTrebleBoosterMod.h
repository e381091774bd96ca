#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveFx.h"

// A one-knob treble booster: trimmed by 3 dB, high-passed at 100 Hz, lifted
// by a drive-dependent 1420 Hz shelf and cut below 574 Hz, scaled by a
// tapered drive and driven into a biased rational transistor curve at twice
// the rate between two DC blockers. The curve inverts the signal.
class FxTrebleBoosterMod : public DriveFx {
public:
    enum Param {
        kDrive, // taper gain P(v); shelf 4.5 (d - 0.4) / 0.6 dB from d = 0.4, d the drive glided per block
        kNumParams
    };

    // The treble shelf's gain in dB for a glided drive d.
    static float shelfDb(float d);

    FxTrebleBoosterMod();
    // Nothing: every state carries over a power cycle.
    void reset() override {}
    void onSampleRateChanged() override;

    float driveInUse() const { return drive_; }
    float taperTarget() const { return taper_.targetGain; }
    const AudioNonLinearCurve& curve() const { return curve_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;

    FiltOnePole highPass_, dcBlocker1_, dcBlocker2_;
    FiltBiquad shelf_, lowCut_;
    Taper taper_;
    AudioNonLinearCurve curve_;
    OversampledStage stage_;
    float drive_ = 0.5f, driveTarget_ = 0.5f;
};

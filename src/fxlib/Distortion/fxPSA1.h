#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/shapers/GainKnob.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The preamp / DI pedal: a knob-data gain stage, a low cut and three EQ bands
// before two cascaded 12AX7 curves at twice the rate whose gains follow one
// saturation control, then bass, treble and high cut, a dry/wet blend and
// the level.
class fxPSA1 : public DriveFx {
public:
    enum Param { kDrive, kLowCut, kLow, kMid, kHigh, kSaturation, kBass, kTreble, kHighCut, kBlend, kLevel, kNumParams };

    // The drive knob's table, used at every rate (its crossovers move with
    // the rate).
    static const KnobDataTable gainJCM800_44;

    fxPSA1();
    void reset() override;
    void onSampleRateChanged() override;

    // Curve 1 pre, curve 2 pre, curve 1 post, curve 2 post (linear).
    const std::array<float, 4>& saturationTargets() const { return saturationTargets_; }
    const std::array<FiltOnePole, 4>& saturationSmoothers() const { return gainSmoothers_; }
    float blendTarget() const { return blendTarget_; }
    float levelTarget() const { return levelTarget_; }
    const FiltBiquad& section(int index) const;
    const GainKnob& gainStage() const { return gainStage_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateGain();

    GainKnob gainStage_;
    // low cut, low shelf, mid peak, high peak (before the curves)
    std::array<FiltBiquad, 4> preEq_;
    // bass shelf, treble shelf, high cut (after the curves)
    std::array<FiltBiquad, 3> postEq_;
    std::array<AudioNonLinearCurve, 2> curves_;
    FiltOnePole biasSmoother_;
    std::array<FiltOnePole, 4> gainSmoothers_;
    std::array<float, 4> saturationTargets_{};
    FiltOnePole dcBlockerIn_, dcBlockerMid_, dcBlockerOut_;
    float blend_ = 0.0f, blendTarget_ = 0.0f;
    float level_ = 0.0f, levelTarget_ = 0.0f;
    OversampledStage stage_;
    std::array<Antiderivative<TubeQuarticCurve>, 2> shapers_;
};

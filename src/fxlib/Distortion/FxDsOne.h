#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"

#include <array>

// The orange distortion: a fixed pre-emphasis, a distortion gain gliding per
// sample at twice the rate, an envelope that shifts the signal down as it
// grows, a 12BH7 polynomial curve, and a one-knob three-band tone network.
class FxDsOne : public DriveFx {
public:
    enum Param { kLevel, kTone, kDistortion, kNumParams };

    // The tone network: mid peak, low shelf, high shelf (gain dB, Hz, q each).
    struct ToneDesign {
        float midDb, midHz, lowDb, highDb, highHz;
    };
    static ToneDesign toneDesign(float tone);

    FxDsOne();
    void reset() override;
    void onSampleRateChanged() override;

    float driveTarget() const { return driveTarget_; }
    float envelopeCoeff() const { return envelopeCoeff_; }
    const Taper& levelTaper() const { return level_; }
    const AudioNonLinearCurve& curve() const { return curve_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateToneKnob();

    float tone_ = 0.5f, toneTarget_ = 0.5f;
    float designedTone_ = kStale;
    float drive_ = 0.0f, driveTarget_ = 0.0f;
    RectifiedMean envelope_;
    float envelopeWeight_ = 0.1f, envelopeCoeff_ = 0.0f;
    FiltBiquad inputDcBlocker_, outputDcBlocker_; // as first-order sections
    FiltOnePole postCurveHighPass_;
    // low shelf 40 Hz, high shelf 40 Hz, peak 100 Hz, peak 700 Hz
    std::array<FiltBiquad, 4> preEmphasis_;
    AudioNonLinearCurve curve_;
    // mid peak, low shelf, high shelf
    std::array<FiltBiquad, 3> toneFilters_;
    Taper level_;
    OversampledStage stage_;
    Antiderivative<TubeQuarticCurve> shaper_;
};

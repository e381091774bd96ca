#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The high-gain distortion: the input band-limited to the mids, amplified
// by the gain knob into the distortion's rational clipper (input gain 3, twice
// the rate), then a tone section that only cuts: bass and treble shelves, a
// fixed shelf and the contour scoop.
class fxShredMaster : public DriveFx {
public:
    enum Param { kGain, kBass, kContour, kTreble, kLevel, kNumParams };

    struct Peak {
        float gainDb, hz, q;
    };
    static Peak contour(float v);
    static float gainDb(float v);

    fxShredMaster();
    void reset() override;
    void onSampleRateChanged() override;

    float inputGain() const { return inputGain_; }
    const FiltBiquad& section(int index) const { return tone_[static_cast<size_t>(index)]; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltOnePole lowPass_, highPass_, dcBlocker_;
    float inputGainDb_ = -38.0f, inputGain_ = 0.0f;
    // bass shelf, treble shelf, fixed shelf, contour
    std::array<FiltBiquad, 4> tone_;
    Taper level_;
    const GuardedRational clipper_ = distortionCurve(3.0f, 1.0f);
    Antiderivative<GuardedRational> shaper_;
    OversampledStage stage_;
};

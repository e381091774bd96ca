#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveFx.h"

#include <array>

// A high-gain fuzz: two steep input shelves leave a mid band that is
// amplified by 54 to 133 dB and squashed by a symmetric rational clipper at
// four times the rate; the result is blended with 65 % of the clean input,
// voiced by two fixed filters and a four-filter tone section that glides with
// the tone knob, and scaled by a tapered volume.
class fxHarmonixBigMuffMod : public DriveFx {
public:
    enum Param {
        kVolume, // taper law P(0.75 v)
        kTone,   // glided once per block by 10 %; the tone filters follow
        kDrive,  // 10^((79 D(v) + 54.2) / 20), D the fast-rise taper of law 5
        kNumParams
    };

    // The tone section for a glided tone t: low shelf, high shelf, peak 1,
    // peak 2 as {gain dB, frequency Hz, q}.
    struct ToneDesign {
        float gainDb, hz, q;
    };
    static std::array<ToneDesign, 4> toneDesign(float t);

    fxHarmonixBigMuffMod();
    // Nothing: every state carries over a power cycle.
    void reset() override {}
    void onSampleRateChanged() override;

    float drive() const { return drive_; }
    float toneInUse() const { return tone_; }
    float volumeTarget() const { return volume_.targetGain; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateToneKnob();

    FiltBiquad lowCut_, highCut_, postPeak_, postShelf_;
    std::array<FiltBiquad, 4> toneFilters_;
    FiltOnePole dcBlocker1_, dcBlocker2_;
    OversampledStage stage_;
    Taper volume_;
    float drive_ = 1.0f, tone_ = 0.5f, toneTarget_ = 0.5f;
};

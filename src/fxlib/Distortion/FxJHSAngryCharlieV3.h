#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"

#include <array>

// The high-gain distortion: a very wide peak whose boost rises to 56 dB with
// the gain knob drives a hard-kneed soft clipper (twice the rate); bass, mid
// and treble each bend with the other two knobs.
class FxJHSAngryCharlieV3 : public DriveFx {
public:
    enum Param { kGain, kBass, kMid, kTreble, kVolume, kNumParams };

    enum GainRow { kGainPeakDb, kGainPeakHz, kGainPeakQ, kLowShelf70Db, kHighShelf4000Db };
    static const KnobVoicing<8, 5> gainVoicing;

    // A tone filter's design: gain dB, frequency Hz, Q (or shelf slope).
    struct Design {
        float gainDb, hz, q;
    };
    struct ToneDesigns {
        Design bass, mid, treble;
    };
    // The three tone filters for the bass, mid and treble positions.
    static ToneDesigns toneDesigns(float bass, float mid, float treble);
    // The gain position the gain voicing reads (the knob reshaped).
    static float gainPosition(float g);
    static float KnobValueMapping(float v) { return voicedKnobMap(v); }

    FxJHSAngryCharlieV3();
    void reset() override;
    void onSampleRateChanged() override;

    float levelTarget() const { return level_.target; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateDriveKnob();
    void updateToneKnob();

    DesignedKnob gain_;
    std::array<DesignedKnob, 3> tone_{}; // bass, mid, treble positions
    SampleGlide level_; // 1 % per sample
    // high-pass 22 Hz, gain peak, high shelf 4000 Hz, low shelf 70 Hz, peak 4200 Hz
    std::array<FiltBiquad, 5> input_;
    FiltBiquad clipperShelf_, outputShelf_;
    FiltBiquad dcBlocker_; // as a first-order section
    // bass peak, mid peak, treble shelf
    std::array<FiltBiquad, 3> toneFilters_;
    OversampledStage stage_;
    Antiderivative<KneeCurve> clipper_;
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveFx.h"

// The clean boost: up to about 35 dB ahead of a gentle, slightly asymmetric
// saturator at four times the rate, a fixed output scaling, bass and treble
// shelves and the level; every knob glides.
class FxBoosterBasicMod : public DriveFx {
public:
    enum Param { kTreble, kBass, kLevel, kGain, kNumParams };

    // Input gain dB for the gain knob; shelf gains dB for the treble and bass knobs.
    static float gainDb(float g);
    static float trebleDb(float t);
    static float bassDb(float b);
    // The saturator with its output offset and scale.
    static float shape(float s);

    FxBoosterBasicMod();
    void reset() override;
    void onSampleRateChanged() override;

    float inputGainTarget() const { return inputGainTarget_; }
    float levelTarget() const { return levelTarget_; }
    const FiltBiquad& bassShelf() const { return bass_; }
    const FiltBiquad& trebleShelf() const { return treble_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateGainKnob();
    void updateBassKnob();
    void updateTrebleKnob();

    float gainKnob_ = 0.5f, gainKnobTarget_ = 0.5f;
    float bassKnob_ = 0.5f, bassKnobTarget_ = 0.5f;
    float trebleKnob_ = 0.5f, trebleKnobTarget_ = 0.5f;
    float inputGain_ = 10.471285f, inputGainTarget_ = 10.471285f;
    float level_ = 0.5f, levelTarget_ = 0.5f;
    FiltBiquad dcBlocker_; // as a first-order section
    FiltBiquad bass_, treble_;
    OversampledStage stage_;
};

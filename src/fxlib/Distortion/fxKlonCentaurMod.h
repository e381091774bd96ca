#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The transparent overdrive: one gain knob moving the pre gain, the post
// gain and a mid peak together, a soft clipper at three times the rate, and
// the clean input blended back in (with a small bass lift) once the
// processed signal is loud.
class fxKlonCentaurMod : public DriveFx {
public:
    enum Param { kGain, kTreble, kLevel, kNumParams };

    // The clean blend: the clean input fades in over about a hundred samples
    // while the processed signal's envelope is above -15.36 dB, lifting
    // 171 Hz by up to 3 dB with it.
    struct DynamicMix {
        void setSampleRate(float rate);
        // out = in + m clean, then the bass peak of the blend; out may be in.
        void process(const float* clean, const float* in, float* out, int n);
        void clear();
        static constexpr int kPiece = 64;
        void processPiece(const float* clean, const float* in, float* out, int n);
        float attack = 0.0f, release = 0.0f;
        float envelope = 0.0f;
        float mix = 0.0f;
        float thresholdDb = -15.36f;
        float aboveValue = 1.0f;
        float bassSin = 0.0f, bassCos = 1.0f; // of the bass peak's centre
        float bassGainDb = 0.0f;
        FiltBiquad::Sampler bass;
    };

    fxKlonCentaurMod();
    void reset() override;
    void onSampleRateChanged() override;

    float preGain() const { return preGain_; }
    float postGain() const { return postGain_; }
    const FiltBiquad& trebleFilter() const { return treble_; }
    const FiltBiquad& midFilter() const { return mid_; }
    const DynamicMix& dynamicMix() const { return mix_; }
    float levelGain() const { return level_.targetGain; }
    // The clipper before the post gain.
    static float clip(float s);
    // The treble shelf's gain (dB) and corner (Hz) at a treble position.
    static float trebleShelfDb(float t);
    static float trebleShelfHz(float t);

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateGainKnob();
    void updateTrebleKnob();

    float gain_ = 0.5f, gainTarget_ = 0.5f;
    float trebleKnob_ = 0.5f, trebleTarget_ = 0.5f;
    float preGain_ = 40.550858f, postGain_ = 0.51522863f;
    FiltBiquad mid_, treble_;
    std::array<FiltBiquad, 3> input_;  // peak 612 Hz, low shelf 262 Hz, high shelf 1440 Hz
    std::array<FiltBiquad, 3> output_; // high shelf 3150 Hz, low shelf 205 Hz, peak 4580 Hz
    FiltBiquad dcBlocker_; // as a first-order section
    Taper level_;
    DynamicMix mix_;
    OversampledStage stage_;
    Antiderivative<SoftRationalCurve> clipper_;
};

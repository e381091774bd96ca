#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

// The green overdrive: a fixed pre-emphasis, a bias that moves with the
// level, a soft clipper at four times the rate, a steep high cut and a
// centred tone control.
class FxTS9Mod : public DriveFx {
public:
    enum Param { kDrive, kTone, kLevel, kMid, kNumParams };

    // A negative offset that grows steeply once the input's envelope passes
    // -13.44 dB, so loud passages clip asymmetrically.
    struct DynamicBias {
        // Coefficients for the rate, room for blocks of maxBlock samples.
        void prepare(float rate, int maxBlock);
        // The bias an envelope drives toward: 0 up to the threshold, then
        // -10^((over^1.1 - 80) / 20) for a level `over` dB above it.
        static float target(float envelope, float thresholdDb);
        void process(float* block, int n);
        float attack = 0.0f, release = 0.0f; // per-sample coefficients
        float envelope = 0.0f;
        float bias = 0.0f;
        float thresholdDb = -13.44f;
        AutoBuffer targets;
    };

    FxTS9Mod();
    void reset() override;
    void onSampleRateChanged() override;

    float preGain() const { return preGain_; }
    float postGain() const { return postGain_; }
    const FiltBiquad& toneFilter() const { return tone_; }
    const FiltBiquad& midFilter() const { return mid_; }
    const Taper& levelTaper() const { return level_; }
    const DynamicBias& dynamicBias() const { return bias_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateDriveKnob();
    void updateToneKnob();

    float drive_ = 0.6f, driveTarget_ = 0.6f;
    float toneKnob_ = 0.5f, toneTarget_ = 0.5f;
    float preGain_ = 1.0f, postGain_ = 1.0f;
    FiltBiquad mid_, lowShelf_, presence_, post_, tone_;
    FiltBiquad dcBlocker_; // as a first-order section
    Taper level_;
    DynamicBias bias_;
    OversampledStage stage_;
    Antiderivative<KneeCurve> clipper_;
};

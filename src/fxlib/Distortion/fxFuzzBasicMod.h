#pragma once

#include "Common/filters/FiltOnePole.h"
#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"
#include "Distortion/FuzzFamily.h"

// The basic fuzz: a 550 Hz low-pass into the envelope bias stage and an
// asymmetric knee clipper at twice the rate, whose resting offset is taken
// out by a DC term; an 11 kHz low-pass, the volume, and the output inverted.
class fxFuzzBasicMod : public DriveFx {
public:
    enum Param {
        kVolume, // 10^((L(0.85 v) + 9) / 20), L the family's volume law
        kGain,   // drive 10^(D(P(v)) / 20) x 56.234131 x 0.70794576, D from -32 to +6 dB
        kNumParams
    };

    // D(p) in dB, linear through (0, -32), (0.25, -18), (0.5, -10), (0.75, 0), (1, 6).
    static float gainLawDb(float p);

    fxFuzzBasicMod();
    void reset() override;
    void onSampleRateChanged() override;

    float volumeTarget() const { return volume_.target; }
    float gainTarget() const { return gainTarget_; }
    float gainInUse() const { return gain_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;

    FiltOnePole inputLowPass_, outputLowPass_;
    fuzz::Core core_;
    SampleGlide volume_;
    float gainTarget_ = 1.0f, gain_ = 1.0f;
};

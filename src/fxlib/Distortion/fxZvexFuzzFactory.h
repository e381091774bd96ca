#pragma once

#include "Common/shapers/AnalogOctave.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"
#include "Distortion/FuzzFamily.h"

#include <array>

// A gated, sputtering fuzz: a fast envelope shifts the clipper's bias and
// raises its lower knee toward zero, so decaying notes choke. The clipper
// runs at twice the rate; an analog octave (rectifier) can be mixed in after
// the circuit; a tone shelf and a dry/wet blend follow.
class fxZvexFuzzFactory : public DriveFx {
public:
    enum Param {
        kVolume, // piecewise dB over k = 0.9 v (-100 to +1.2 dB), then -2 dB
        kGain,   // input drive and 1 kHz shelf along the silicon gain law
        kTone,   // 1500 Hz shelf 12 v - 12 dB
        kBlend,  // wet share; the dry input keeps 1 - v
        kOctave, // level of the octave voice
        kNumParams
    };

    // The volume law in dB over k = 0.9 v.
    static float volumeDb(float k);

    fxZvexFuzzFactory();
    void reset() override;
    void onSampleRateChanged() override;

    float volumeTarget() const { return volume_.target; }
    float drive() const { return drive_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltBiquad highPass_, gainShelf_, toneShelf_;
    FiltOnePole lowPass_;
    FiltBiquad dcBlocker_; // as a first-order section, in series with the peaks
    std::array<FiltBiquad, 4> peaks_;
    fuzz::Core core_;
    AnalogOctave octave_;
    AutoBuffer octaveVoice_;
    SampleGlide volume_;
    float drive_ = 1.0f, blend_ = 1.0f, octaveLevel_ = 0.0f;
};

#pragma once

#include "Common/FxFrame.h"
#include "Common/filters/SweepSection.h"

#include <vector>

// Envelope filter for bass: a level follower moves the corner of a resonant
// low-pass, band-pass or high-pass between 200 Hz and 1600 Hz or 2000 Hz,
// blended with the dry signal. The switches take codes int(10 v).
class FxBassEnvelopeFilter : public FxFrame {
public:
    enum Param {
        kMix,        // wet share
        kType,       // code 3 low-pass, 4 band-pass, 7 band-pass over the full dry, else high-pass
        kDirection,  // code 4: the corner follows 1 - e, else e
        kRange,      // code 4: 2000 Hz, else 1600 Hz
        kResonance,  // Q = 3.999 v + 0.001
        kDetector,   // detector gain target 2 v
        kGainSwitch, // code 6: the detector gain glides and scales the input, else it holds
        kNumParams
    };

    FxBassEnvelopeFilter();
    // The envelope, the glides and the filter carry on.
    void reset() override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;

    float upperHz() const { return upper_; }
    float quality() const { return q_; }
    float detectorGain() const { return gain_; }
    float cornerHz() const { return corner_; }

private:
    void applyParameter(int index, float value) override;
    void block(const float* x, float* y, int n);

    float mixTarget_ = 1.0f, mix_ = 0.0f;
    float gainTarget_ = 1.0f, gain_ = 0.0f;
    int type_ = 3, direction_ = 4, gainSwitch_ = 4;
    float upper_ = 2000.0f, q_ = 2.0005f;
    float attack_ = 0.0f, release_ = 0.0f;
    float envelope_ = 0.0f, corner_ = 200.0f;
    SweepSection section_;
    std::vector<float> mixes_;
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Distortion/FuzzMember.h"

#include <array>

// A fuzz pedal: a 60 Hz high-pass, a gain-dependent 1 kHz shelf and
// low-pass and the sag shelf into the envelope bias stage and knee clipper at
// twice the rate; a first-difference treble lift and three peaks voice the
// output. A DC blocker at 5 Hz takes out the offset the clipper leaves at
// rest. Volume, gain ("drive", shelf, envelope gain, low-pass along one
// table) and sag.
class fxRogerMayerAxisFuzz : public FuzzMember {
public:
    fxRogerMayerAxisFuzz();
    void onSampleRateChanged() override;

    float drive() const { return drive_; }
    float knobEnvelopeGain() const { return knobEnvelopeGain_; }
    float gainLowPassHz() const { return gainLowPassHz_; }
    int liftDelay() const { return liftDelay_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltBiquad highPass_, gainShelf_, sagShelf_;
    FiltOnePole gainLowPass_, dcBlocker_;
    std::array<FiltBiquad, 3> peaks_;
    float drive_ = 1.0f, knobEnvelopeGain_ = 1.9952623f, gainLowPassHz_ = 500.0f;
    int liftDelay_ = 1;
    float past_[2] = {0.0f, 0.0f}; // the last two samples before the block, newest first
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Distortion/FuzzMember.h"

#include <array>

// A fuzz pedal on the basic fuzz's bias curve and knee clipper without its
// DC term: a 60 Hz high-pass and a sag-dependent low-pass into the envelope
// bias stage at twice the rate, then a 170 Hz high-pass and two low-mid
// cuts; the output is inverted. Volume (9 dB make-up), gain and sag.
class fxMarshallSupaFuzz : public FuzzMember {
public:
    // Drive in dB, linear through (0, 0), (0.38, 3), (0.5, 6), (0.62, 9), (0.75, 12), (1, 18).
    static float driveDb(float v);

    fxMarshallSupaFuzz();
    void onSampleRateChanged() override;

    float drive() const { return drive_; }
    float inputLowPassHz() const { return lowPassHz_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltBiquad highPass_;
    FiltOnePole lowPass_, outputHighPass_;
    std::array<FiltBiquad, 2> cuts_;
    float drive_ = 1.0f, lowPassHz_ = 600.0f;
};

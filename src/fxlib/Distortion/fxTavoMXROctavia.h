#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Distortion/FuzzMember.h"

#include <array>

// An octave fuzz: five fuzz-dependent peaks and a low-shelf pre-emphasis
// into the envelope bias stage and a knee clipper with separate gains for the
// two half-waves at twice the rate; after de-emphasis the signal is full-wave
// rectified (the octave up), DC-blocked and scaled. Volume, fuzz and sag.
class fxTavoMXROctavia : public FuzzMember {
public:
    // Drive in dB, linear through (0, 0), (0.25, 4), (0.38, 7), (0.5, 10), (0.62, 13), (0.75, 16), (1, 19).
    static float driveDb(float v);
    // 0 below 0.65, 6 (v - 0.65) / 0.2 up to 0.85, 6 above.
    static float peakDb(float v);
    // The clipper with its half-wave gains.
    static float clip(float v);

    fxTavoMXROctavia();
    void onSampleRateChanged() override;

    float drive() const { return drive_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    std::array<FiltBiquad, 5> peaks_;
    FiltBiquad highPass_, preEmphasis_, deEmphasis_, sagShelf_;
    FiltOnePole lowPass_, dcBlocker1_, dcBlocker2_;
    float drive_ = 1.0f;
};

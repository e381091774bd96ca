#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Distortion/FuzzMember.h"

#include <array>

// A silicon fuzz: an 80 Hz high-pass, a gain-dependent 1 kHz shelf and a
// sag-dependent low-pass into the envelope bias stage and knee clipper at
// twice the rate, where the envelope also moves the lower knee toward zero;
// a 5 Hz DC blocker that takes out the offset the clipper leaves at rest,
// four low cuts and the volume. Volume, gain and sag.
class fxTavoMXRSiFuzz : public FuzzMember {
public:
    // The lower knee's shift for a gained envelope value: 0 up to -41 dB,
    // rising toward 0.3 / 10.5 above.
    static float kneeShift(float e);

    fxTavoMXRSiFuzz();
    void onSampleRateChanged() override;

    float drive() const { return drive_; }
    float shelfDb() const { return shelfDb_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;

    FiltBiquad highPass_, gainShelf_;
    FiltOnePole lowPass_, dcBlocker_;
    std::array<FiltBiquad, 4> cuts_;
    float drive_ = 1.0f, shelfDb_ = 0.0f;
};

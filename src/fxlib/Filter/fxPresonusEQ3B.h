#pragma once

#include "Filter/SeriesEQ.h"

#include <array>

// Three-band parametric EQ with a switchable 80 Hz high-pass. Each band has a
// gain (+-12 dB on its knob), a bandwidth and a frequency; the bandwidth sets
// the peak's q and also scales the band's gain (differently for boost and
// cut), so a narrow and a wide setting of one gain sound about equally loud.
class fxPresonusEQ3B : public SeriesEQ<4, 10> {
public:
    enum Param {
        kHighPass = 0,      // above 0.5: the 80 Hz high-pass runs first
        kLowGain = 1,       // (24 v - 12) k dB
        kLowWidth = 2,      // q 0.6 + 0.8 v
        kLowFreq = 3,       // 20 to 100 to 300 Hz
        kMidGain = 4,
        kMidWidth = 5,      // q 0.6 + 0.8 v
        kMidFreq = 6,       // 200 to 1000 to 3000 Hz
        kHighGain = 7,
        kHighWidth = 8,     // q 0.5 + 0.4 v
        kHighFreq = 9,      // 2 to 10 to 20 kHz
        kNumParams
    };
    enum Band { kLow, kMid, kHigh, kNumBands };
    // The filters, in chain order.
    enum Filter { kHighPassFilter, kLowPeak, kMidPeak, kHighPeak };

    fxPresonusEQ3B();
    using SeriesEQ::getParameterText;
    std::wstring getParameterText(int index) override;
    void onSampleRateChanged() override;

    // The factor k that scales a band's knob gain, from its gain value G and
    // bandwidth value B.
    static float gainFactor(Band band, float gain, float width);
    static float frequencyHz(Band band, float value);
    static float quality(Band band, float width);
    // The gain the band applies now, dB.
    float appliedGainDb(Band band) const { return gainDb_[band]; }
    float bandHz(Band band) const { return hz_[band]; }

private:
    void apply(int index) override;
    bool filterOn(int k) const override;

    std::array<float, kNumBands> gainDb_{}, hz_{};
};

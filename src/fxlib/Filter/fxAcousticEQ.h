#pragma once

#include "Filter/SeriesEQ.h"

// Acoustic-guitar EQ of +-12 dB, in series: a 90 Hz bass shelf, two swept
// mid peaks (100 to 500 Hz and 500 to 2800 Hz), a 3 kHz treble shelf, then an
// output level of +-18 dB that a new instance rises to from silence.
class fxAcousticEQ : public SeriesEQ<4, 7> {
public:
    enum Param {
        kBass = 0,      // 24 v - 12 dB, shelf at 90 Hz
        kMid1 = 1,      // 24 v - 12 dB, peak at the mid 1 frequency, q 0.7
        kMid1Freq = 2,  // 400 v + 100 Hz
        kMid2 = 3,      // 24 v - 12 dB, peak at the mid 2 frequency, q 0.7
        kMid2Freq = 4,  // 2300 v + 500 Hz
        kTreble = 5,    // 24 v - 12 dB, shelf at 3 kHz
        kLevel = 6,     // 36 v - 18 dB
        kNumParams
    };
    // The filters, in chain order.
    enum Filter { kBassShelf, kMid1Peak, kMid2Peak, kTrebleShelf };

    fxAcousticEQ();
    // Band gains read the gain the band applies, the level its 36 v - 18,
    // the mid frequencies in hertz.

    static float mid1Hz(float value);
    static float mid2Hz(float value);

private:
    void apply(int index) override;
};

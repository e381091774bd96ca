#pragma once

#include "Filter/SeriesEQ.h"

// Ten-band EQ of +-10 dB, all in series: a 30 Hz low shelf, peaks at 60, 80,
// 120, 360, 800, 2000, 3000 and 6000 Hz and an 8 kHz high shelf, then an
// output level of +-10 dB that a new instance rises to from silence.
class FxEQ10Dorvel : public SeriesEQ<10, 11> {
public:
    enum Param {
        kLowShelf = 0,  // 20 v - 10 dB at 30 Hz
        kFirstPeak = 1, // 1..8: 20 v - 10 dB, q 0.7
        kHighShelf = 9, // 20 v - 10 dB at 8 kHz
        kLevel = 10,    // 20 v - 10 dB
        kNumParams
    };

    FxEQ10Dorvel();

    // "+0.00dB" from 0 dB up, "-0.5dB" below.
    static std::wstring decibelText(float gainDb);

private:
    void apply(int index) override;
};

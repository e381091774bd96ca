#pragma once

#include "Filter/SeriesEQ.h"

// Bass-guitar EQ of +-15 dB, all in series: a 50 Hz low shelf, peaks at 120,
// 400, 500, 800 and 4500 Hz and a 10 kHz high shelf. No level stage:
// transparent at its defaults from the first sample.
class FxBassEQ : public SeriesEQ<7, 7> {
public:
    enum Param {
        kLowShelf = 0,  // 30 v - 15 dB at 50 Hz
        kFirstPeak = 1, // 1..5: 30 v - 15 dB, q 0.7
        kHighShelf = 6, // 30 v - 15 dB at 10 kHz
        kNumParams
    };

    FxBassEQ();
    // "%1.1fdB" of 30 v - 15.

private:
    void apply(int index) override;
};

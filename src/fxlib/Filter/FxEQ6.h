#pragma once

#include "Filter/SeriesEQ.h"

// Six peaking bands an octave apart (100 Hz to 3200 Hz) of +-15 dB whose
// bandwidth narrows as the boost or cut grows (q 0.7 flat, 1.9 at +-15 dB),
// then an output level of +-15 dB that a new instance rises to from silence.
class FxEQ6 : public SeriesEQ<6, 7> {
public:
    enum Param {
        kFirstBand = 0, // 0..5: 30 v - 15 dB at 100, 200, 400, 800, 1600, 3200 Hz
        kLevel = 6,     // 30 v - 15 dB
        kNumParams
    };

    FxEQ6();
    // Signed decibel text of the stored value.
    using SeriesEQ::getParameterText;
    std::wstring getParameterText(int index) override;

    static float bandQ(float gainDb);

private:
    void apply(int index) override;
};

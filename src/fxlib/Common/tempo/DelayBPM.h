#pragma once

#include "Common/LibCommon.h"

#include <string>

// Note values for tempo-synced effects: a knob position picks one of 14 rows
// ("1/32" to "1/1", each plain value followed by its triplet and dotted
// variants), which gives a name and, with the tempo, a time.
class DelayBPM : public LibCommon {
public:
    DelayBPM() = default;

    // Seconds of the chosen note value: 60 / bpm x 4 x its fraction of a whole note.
    static float getBPMTime(float knob, float bpm);
    static std::wstring getBPMName(float knob);
    // Row knob x 13, integer part; a knob outside 0..1 takes the nearest end.
    static int noteIndex(float knob);
    // A time in whole milliseconds ("250ms").
    static std::wstring millisecondsText(float ms);

    static constexpr int noteCount = 14;
};

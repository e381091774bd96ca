#pragma once

#include "Common/pitch/PvPlainShifter.h"

// Raises the pitch of a mono signal by 0 to 24 semitones without changing
// its duration: each hop takes Hs input samples, squeezes them onto the
// 64-sample analysis hop and sends out Hs synthesis samples. The shift glides
// 10 % of the way per hop, applied at the end of each hop (689 hops a second
// at no shift). Latency at no shift: 960 core samples (21.8 ms).
class PvPitchShiftUp : public PvPlainShifter<PvPitchShiftUp> {
public:
    PvPitchShiftUp();

    // Target in semitones, held to 0 .. +24 (not a number: 0).
    void setSemitone(float semitones);

private:
    friend class PvPlainShifter<PvPitchShiftUp>;
    // A hop takes the Hs it glided to at the end of the last one.
    int intake() const { return Hs_; }
    void hop();
};

#pragma once

#include "Common/pitch/PvPlainShifter.h"

// Lowers the pitch of a mono signal by 0 to 24 semitones without changing
// its duration: analysis hop 256, and after synthesis each hop's Hs samples
// are stretched onto 256 output samples. The shift glides 10 % of the way
// per hop (172 hops a second) and snaps within 0.001 semitone. Latency at no
// shift: 768 core samples (17.4 ms).
class PvPitchShiftDn : public PvPlainShifter<PvPitchShiftDn> {
public:
    PvPitchShiftDn();

    // Target in semitones, held to -24 .. 0 (not a number: 0).
    void setSemitone(float semitones);

private:
    friend class PvPlainShifter<PvPitchShiftDn>;
    int intake() const { return Ha_; }
    void hop();
};

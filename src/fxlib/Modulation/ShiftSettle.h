#pragma once

// After a reset a phase-vocoder shifter glides its shift from unison to its
// target over tens of hops. An effect that clears its shifter at a power
// cycle (so that the shifter's queue does not replay the moments before it
// was switched off) resumes at the target instead: the glide's steps, taken
// at once, before any audio.
template <class Shifter>
void settleShift(Shifter& shifter)
{
    // The glide snaps within 0.001 semitone: from 48 semitones away that
    // takes under 100 steps.
    for (int step = 0; step < 200 && shifter.getCurrentSemitone() != shifter.getSemitone(); ++step)
        shifter.updatePitchShiftStatus();
}

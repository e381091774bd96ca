#pragma once

// What the harmonizer delay asks of each voice's pitch shifter: a
// scale-aware shifter that either detects the played note itself (master,
// role 0) or follows a frequency handed to it (slave, role 1), and shifts the
// note by a diatonic interval and octave in a key and scale.
class HarmonyShifter {
public:
    virtual ~HarmonyShifter() = default;

    // Prepares for the host rate and the longest block process() takes in
    // one piece, then clears. Allocates: call it when preparing.
    virtual void prepare(float rateHz, int maxBlockSamples) = 0;
    // Clears the signal state; the harmonizer settings and role stay.
    virtual void reset() = 0;
    virtual void setHarmonizerMode(int role) = 0;
    // key 0 .. 11 (C = 0), scale 0 major or 1 minor, interval +-2 .. +-8 (0: no
    // harmony), octave -1 .. +1, level threshold 0 .. 1.
    virtual void setHarmonizer(int key, int scale, int interval, int octave, float threshold) = 0;
    virtual void setHarmonizerSlaveFreq(float hz) = 0;
    // The frequency of the note the last block found, in Hz (0: none).
    virtual float getHarmonizerMasterFreq() const = 0;
    // One block at the host rate; only reads in.
    virtual void process(float* in, float* out, int n) = 0;
};

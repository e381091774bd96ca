#pragma once

// What the harmonizer delay asks of its voices' pitch shifters: four
// scale-aware shifters on one input, each of which either detects the played
// note itself (master, role 0) or follows a frequency handed to it (slave,
// role 1), and shifts the note by a diatonic interval and octave in a key and
// scale. The key and scale are the voices' together: a new one reaches every
// voice (each keeping its interval, octave and threshold), as the owner
// applies it to all before it runs them again.
class HarmonyVoices {
public:
    static constexpr int kVoices = 4;

    virtual ~HarmonyVoices() = default;

    // Prepares every voice for the host rate and the longest block process()
    // takes in one piece, then clears. Allocates: call it when preparing.
    virtual void prepare(float rateHz, int maxBlockSamples) = 0;
    // Clears every voice's signal state; the harmonizer settings and roles stay.
    virtual void reset() = 0;
    virtual void setHarmonizerMode(int voice, int role) = 0;
    // key 0 .. 11 (C = 0), scale 0 major or 1 minor, interval +-2 .. +-8 (0: no
    // harmony), octave -1 .. +1, level threshold 0 .. 1.
    virtual void setHarmonizer(int voice, int key, int scale, int interval, int octave, float threshold) = 0;
    virtual void setHarmonizerSlaveFreq(int voice, float hz) = 0;
    // The frequency of the note the voice's last block found, in Hz (0: none).
    virtual float getHarmonizerMasterFreq(int voice) const = 0;
    // One block of every voice at the host rate from the same input, which it
    // only reads: out[k] receives voice k's.
    virtual void process(const float* in, float* const* out, int n) = 0;
};

#pragma once

#include <cstdint>

// A deterministic guitar-like test signal: plucked notes rich in harmonics,
// decaying, re-plucked every half second on a rotating set of pitches, with a
// little pick noise. Peaks stay near 0.6.
class GuitarSignal {
public:
    explicit GuitarSignal(float sampleRate, uint32_t seed = 1);
    float next();
    void fill(float* out, int n);

private:
    float rate_;
    uint32_t noise_;
    long sample_ = 0;
    int note_ = 0;
    float phase_ = 0.0f;
    float frequency_ = 110.0f;
    float envelope_ = 0.0f;
    float decay_ = 0.0f;
};

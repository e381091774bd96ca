#pragma once

#include "Common/pitch/PvPhaseVocoder.h"

#include <span>

// Runs a mono signal through the phase-vocoder frames without shifting it
// and resynthesises each bin from an envelope of its magnitude: the envelope
// closes the attack fraction of the distance per hop while the magnitude
// rises, and falls toward 1e-6 by the decay fraction otherwise. A small
// attack swells notes in; a small decay lets bins ring on. Hop 64 (689 hops
// a second); latency 960 core samples.
class PvSmoothAttack : public PvPhaseVocoder {
public:
    PvSmoothAttack();

    // The shift is always 0: any other value is stored as 0 (a negative zero
    // stays negative zero).
    void setSemitone(float semitones);
    // Fractions of the remaining distance per hop, held to 0 .. 1 (beyond 1
    // the envelope would overshoot and, past 2, grow without bound). Not a
    // number keeps the value before.
    void setAttack(float attack);
    float getAttack() const { return attack_; }
    void setDecay(float decay);
    float getDecay() const { return decay_; }

    // Also zeroes the envelope: every bin swells in again at the attack rate.
    void reset();
    void process(float* in, float* out, int n);
    void core_process(const float* in, float* out, int m);

    std::span<const float> envelope() const { return envelope_; }

private:
    void hop();

    float attack_ = 1.0f;
    float decay_ = 0.1f;
    Spectrum envelope_{};
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Reverb/FreeverbNetwork.h"

// The Freeverb-style stereo network at the host rate: memory kept for
// 96 kHz from the start and grown for higher rates when they are set. A
// plain block; owners call its setters.
class revmodel : public FreeverbNetwork {
public:
    revmodel();

    // The room microphone's size law.
    void setroomsize_roomMic(float x);

    // Attaches every delay at its length for the rate and silences the tail.
    void setSampleRate(int rate) { attach(rate); }
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples) { scaled_.reserve(2 * samples); }

    // Wet only; channels 1 runs the left network alone.
    void vDSP_process(float** in, float** out, int channels, int n);
    // The left network sample by sample through each stage's own step.
    void process(float** in, float** out, int numSamples);

private:
    AutoBuffer scaled_;
};

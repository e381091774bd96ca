#pragma once

#include "Reverb/FreeverbNetwork.h"

// The Freeverb-style network for an engine that runs at a reduced fixed rate
// (22.05 to 48 kHz): delay memory sized for 48 kHz when it is made, ready at
// 22050 Hz. By default pseudo-stereo: one network on the mono sum, the same
// tail on both outputs. No resampling of its own; a plain block whose owners
// call its setters.
class RevmodelDnSample : public FreeverbNetwork {
public:
    static constexpr int kLowestRate = 22050;
    static constexpr int kHighestRate = 48000;

    RevmodelDnSample();

    // Ignored outside 22050 .. 48000 Hz.
    void setSampleRate(int rate);
    void setPseudoStereo(float x) { pseudoStereo_ = x > 0.5f; }

    // Pseudo-stereo reads and writes both channels whatever channels says.
    void vDSP_process(float** in, float** out, int channels, int n);
    // The left network sample by sample through each stage's own step.
    void process(float** in, float** out, int numSamples);

private:
    bool pseudoStereo_ = true;
};

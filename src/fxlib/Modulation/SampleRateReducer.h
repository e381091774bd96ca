#pragma once

#include "Common/ControlSteps.h"
#include "Common/filters/FiltBiquad.h"
#include "Modulation/ReducedRateStream.h"

// The sound of a lower sample rate as a block: band-limit, resample down to
// a rate chosen in twelve steps from 44100 Hz to 2000 Hz, resample back up
// and band-limit again, as one stream whatever the host's blocks (a fixed
// latency of one reduced-rate sample and one host sample at the lowest
// step). The reduced rate glides 1 % of the way to its target once per
// kGlideStep host samples. Mono.
class SampleRateReducer {
public:
    // Host samples per glide step (as the reducer sounds in 128-sample blocks).
    static constexpr int kGlideStep = ControlSteps::kLength;
    static constexpr float kHighestRate = 44100.0f;
    static constexpr float kLowestRate = 2000.0f;

    // The stream and filters for a host rate. Allocates; the glide restarts
    // its step, the rate it stands on stays.
    void prepare(float hostRate);
    // The step a knob value picks: 44100 Hz below 0.05 down to 2000 Hz at 0.9
    // and above.
    void setStep(float value);
    // n samples from x to y (x is band-limited in place first).
    void process(float* x, float* y, int n);
    // The filter and resampler memories that are not finite go to rest, the
    // rest stays.
    void clearNonFiniteState();

    float targetRate() const { return targetRate_; }
    float runningRate() const { return runningRate_; }
    // Host samples from the input to the output.
    int latency() const { return stream_.latency(); }

private:
    void designFilters(float rate);
    void glideStep();
    // At most what is left of the glide step.
    void runPiece(float* x, float* y, int n);

    float hostRate_ = 44100.0f;
    ReducedRateStream stream_;
    ControlSteps glideSteps_;
    float targetRate_ = kHighestRate;
    float runningRate_ = kHighestRate;
    FiltBiquad pre1_, pre2_;
    FiltBiquad post1_, post2_;
};

// The reducer's band limit for a rate r: 0.45 r + 1000 Hz.
float sampleRateChangerCutoff(float rate);

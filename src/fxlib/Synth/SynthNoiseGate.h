#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/LibCommon.h"

#include <array>

// A three-band noise gate that synth and instrument-modelling effects put in
// front of their sound generation: one-pole low-passes at 300 Hz and 1 kHz
// split the signal into three bands, each band opens while its magnitude is
// at or above one threshold and closes below it, sample by sample, its
// open/closed state smoothed into a gain (80, 42 and 12 Hz corners for the
// high, mid and low band), and the gated bands are summed. No latency: with
// every gain at 1 the output is the input.
class SynthNoiseGate {
public:
    struct Band {
        float threshold = 0.0f; // linear
        float coeff = 0.0f;
        float gain = 0.0f;
    };

    // Threshold 0.01, every band closed, designed for the library rate until
    // the owner gives its own.
    SynthNoiseGate();

    // Knob 0..1 (not held: values outside extend the law): -100 dB at 0,
    // -60.05 dB at 1, 40 P(x) - 100 dB with P the default Taper law.
    void setThreshold(float knob);
    float getThreshold_dB() const { return thresholdDb_; }
    // The gate's rate: the splits' corners and the bands' smoothing (from the
    // rate truncated to whole hertz) follow it; filter states and gains stay.
    void setSampleRate(float rate);
    void onSampleRateChanged();
    // Sizes the work buffers for blocks of up to maxBlock samples.
    void prepare(int maxBlock);
    // n samples; out may equal in.
    void process(const float* in, float* out, int n);

    float threshold() const { return threshold_; }
    float linearThreshold() const { return linearThreshold_; }
    const Band& high() const { return bands_[0]; }
    const Band& mid() const { return bands_[1]; }
    const Band& low() const { return bands_[2]; }

private:
    float rate_ = 44100.0f; // until the owner sets its rate
    float threshold_ = 0.01f;
    float thresholdDb_ = -99.848236f;
    float linearThreshold_ = 1.0176264e-5f;
    FiltOnePole splitAHigh_, splitALow_, splitBHigh_, splitBLow_;
    std::array<Band, 3> bands_; // high, mid, low
    std::array<AutoBuffer, 5> work_;
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/filters/FiltBiquad.h"

#include <array>

// Three-band dynamic equaliser for one channel: each band's filter gain rises
// towards its maximum as the envelope of the band's detector signal exceeds
// the band's threshold. Low and mid are peaking filters, high is a shelf;
// the bands run in series. Filters design at the library rate; the detector
// time constants use the rate handed to setSampleRate.
class PostDynamicEQ {
public:
    enum Band { kLow, kMid, kHigh, kNumBands };

    PostDynamicEQ();

    void setSampleRate(float rateHz);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    void setOn(bool on) { on_ = on; }
    bool isOn() const { return on_; }
    // Clears the band's envelope.
    void setBand(int band, float maxGainDb, float frequencyHz, float q, float thresholdDb, float attackSeconds,
                 float releaseSeconds);
    void setDetector(int band, float lowEdgeHz, float highEdgeHz);
    void reset();
    // In place allowed.
    void process(float* in, float* out, int n);

private:
    struct BandState {
        FiltBiquad detectorHighPass;
        FiltBiquad detectorLowPass;
        FiltBiquad filter;
        bool highShelf = false;
        float maxGainDb = 0.0f;
        float frequencyHz = 1000.0f;
        float q = 0.7f;
        float thresholdDb = 0.0f;
        float threshold = 1.0f;
        dynamics::PeakFollower follower;
        float detectorLowHz = 0.0f, detectorHighHz = 0.0f;
        AutoBuffer detected;
    };

    void designDetector(BandState& band);
    void runBand(BandState& band, float* signal, int n);

    float rateHz_ = 44100.0f;
    bool on_ = true;
    std::array<BandState, kNumBands> bands_;
};

#pragma once

#include "Common/filters/FiltOnePole.h"

#include <array>

// Three bands split by one-pole low-passes at 1000 Hz and 300 Hz (high: above
// the first, mid: between, low: below the second), each band gated on its own
// level against one threshold: while the band reaches the threshold its gain
// glides toward 1 by its attack coefficient, below it toward its floor by its
// release coefficient. The output is the sum of the bands, each times its
// gain. The block of the basic gate and the decimator pedal.
class ThreeBandGate {
public:
    enum Band { kHigh, kMid, kLow, kNumBands };

    struct BandGate {
        float attack = 0.5f;  // step toward 1 per open sample
        float release = 0.5f; // step toward the floor per closed sample
        float floor = 0.0f;
        float gain = 0.0f;    // a new gate opens with its attack
    };

    // Sets the split filters for the rate.
    void prepare(float rate);
    // Forgets the split filters' memory; the band gains carry on.
    void clearFilters();

    void setThreshold(float linear) { threshold_ = linear; }
    void setAttack(Band b, float coefficient) { bands_[b].attack = coefficient; }
    void setRelease(Band b, float coefficient) { bands_[b].release = coefficient; }
    void setFloor(float gain);

    // n samples from in to out (out may equal in). The split serves both the
    // detection and the output bands: two pairs of the same filters on the
    // same input would hold the same values.
    void process(const float* in, float* out, int n);

    float threshold() const { return threshold_; }
    const BandGate& band(Band b) const { return bands_[b]; }

    // 1 - exp(-2 pi fc / R), with R the rate truncated to whole hertz: the
    // per-sample step of a band gain for the corner fc.
    static float stepCoefficient(float cornerHz, float rate);

    static constexpr float kUpperSplitHz = 1000.0f;
    static constexpr float kLowerSplitHz = 300.0f;

private:
    float threshold_ = 0.01f;
    std::array<BandGate, kNumBands> bands_{};
    FiltOnePole upperSplit_, lowerSplit_;
};

#pragma once

#include <cstdint>
#include <vector>

// Carries a stream from the host rate to a fixed inner rate and back, by
// linear interpolation, whatever the host's block lengths: the positions of
// both conversions are kept as exact fractions (integer numerators over the
// two rates' common period), so the inner stream runs at its rate to the
// sample, the same at every block length, and never drifts against the
// host's. The way back lags by one inner sample, so that every output
// sample finds both of its neighbours already made.
//
// Per block: toInner() takes the host block and gives the inner samples
// whose times fall inside it (none, one or many); the caller processes them
// in place; fromInner() then gives the host block's n outputs.
class FixedRateBridge {
public:
    // Allocates: call it when preparing. The host rate is rounded to whole
    // hertz for the clock.
    void prepare(float hostRateHz, float innerRateHz, int maxHostBlock);
    // Both positions to the start, the held samples to silence.
    void reset();
    // The held samples (one host, two inner) to silence; the positions stay.
    void clearHistory();
    // A held sample is not a number of at most limit in magnitude (the
    // default: not finite); for an owner whose reset keeps state.
    bool holdsBeyond(float limit = 3.40282347e38f) const;

    // Inner samples the next toInner() of n host samples makes (at most
    // maxInnerBlock()).
    int innerCount(int n) const;
    int maxInnerBlock() const { return maxInner_; }
    // Interpolates the inner samples of n host samples into the bridge's
    // inner buffer and returns it; innerCount(n) of them.
    float* toInner(const float* in, int n);
    // What toInner() makes here of the host samples another bridge, standing
    // where this one stands, has just taken: its inner samples, copied, and
    // its positions.
    float* toInnerAs(const FixedRateBridge& other);
    // The n host outputs from the inner samples toInner() made (processed in
    // place by the caller).
    void fromInner(float* out, int n);
    // fromInner of several bridges that stand alike (each toInnerAs the
    // first), in one pass over their common positions: out[k] for bridge k.
    static void fromInnerAlike(FixedRateBridge* const* bridges, int count, float* const* out, int n);

    std::int64_t hostPeriod() const { return P_; }
    std::int64_t innerPeriod() const { return Q_; }

private:
    // The fractions and whole steps of one conversion repeat after a period
    // of `period` samples, in which the position moves `stride` whole
    // samples; made once at prepare when the period is short enough, so the
    // audio path looks them up instead of stepping exact fractions.
    struct Cycle {
        // Position t (times the divisor `period` is taken over) for t in
        // [0, period): fraction (t step mod period) / period, whole part
        // floor(t step / period).
        std::vector<float> frac;
        std::vector<std::int32_t> whole;
        std::int64_t stride = 0;
        // step times this is 1 modulo period: a remainder's place in the cycle.
        std::int64_t inverse = 0;
        void make(std::int64_t step, std::int64_t period, float invPeriod);
        bool made() const { return !frac.empty(); }
    };
    // Interpolates count samples at positions (num + i step) / period into
    // out[i] from src (num >= 0; `available` samples), through the cycle's
    // table.
    static void interpolate(const Cycle& cycle, std::int64_t num, const float* src, int available, float* out,
                            int count);

    // One host sample is Q / P inner samples: P and Q the rates over their
    // greatest common divisor.
    std::int64_t P_ = 4, Q_ = 1;
    float invP_ = 0.25f, invQ_ = 1.0f;
    // Position of the next inner sample in host samples from the block
    // start, times Q; in (-Q, 0] it lies between the held sample and in[0].
    std::int64_t downNum_ = 0;
    float heldHost_ = 0.0f;
    // Inner samples: the last two of earlier blocks, then this block's.
    std::vector<float> inner_;
    int made_ = 0;
    // Read position of the next host output in the inner buffer, times P.
    std::int64_t upNum_ = 0;
    int maxInner_ = 0;
    // Host to inner (period Q) and inner to host (period P).
    Cycle down_, up_;
};

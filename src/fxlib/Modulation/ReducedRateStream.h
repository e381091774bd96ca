#pragma once

#include <cstdint>
#include <vector>

// Samples a stream at a reduced rate that may glide, and interpolates those
// samples back to the host rate: the sound of a lower sample rate, as one
// stream whatever the host's blocks. The reduced samples' times are kept in
// host samples (32-bit fixed point) across blocks, so where the host cuts
// its blocks never changes a sample; the way back plays them latency() host
// samples late, so every host sample finds both of its neighbours made.
// (A core at a fixed inner rate uses FixedRateBridge, whose positions are
// exact fractions; a gliding rate has no common period.)
class ReducedRateStream {
public:
    // Reduced rates from lowestRate to highestRate Hz (the latency follows the
    // lowest). Allocates: call it when preparing. Resets; the rate starts at
    // the highest.
    void prepare(float hostRate, float lowestRate, float highestRate);
    // The rate from the next reduced sample on, held to the prepared range.
    void setRate(float rate);
    void reset();

    int latency() const { return latency_; }
    // n samples; in and out may be the same buffer.
    void process(const float* in, float* out, int n);

    // The held input sample or a reduced sample waiting to be played is not
    // a number of at most limit in magnitude (the default: not finite).
    bool holdsBeyond(float limit = 3.40282347e38f) const;

private:
    struct Stamped {
        int64_t time; // host samples from the block's start, 32-bit fraction
        float value;
    };
    static constexpr int64_t kOne = int64_t{1} << 32;
    // Host samples whose reduced samples are made before their outputs.
    static constexpr int kPiece = 32;

    int64_t stepFor(float rate) const;
    Stamped& entry(uint32_t k) { return ring_[k & mask_]; }
    const Stamped& entry(uint32_t k) const { return ring_[k & mask_]; }

    float hostRate_ = 44100.0f;
    float lowestRate_ = 44100.0f, highestRate_ = 44100.0f;
    int64_t step_ = kOne; // host samples per reduced sample
    int latency_ = 1;
    int64_t next_ = 0;    // the next reduced sample's time
    float held_ = 0.0f;   // the last input sample
    // Reduced samples not yet passed, oldest at read_; the counters wrap
    // with the ring, whose size is a power of two.
    std::vector<Stamped> ring_;
    uint32_t mask_ = 0;
    uint32_t read_ = 0, write_ = 0;
};

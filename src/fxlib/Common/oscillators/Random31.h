#pragma once

#include <cstdint>
#include <random>

// A per-instance random generator for the audio path: 31-bit values in
// 0..2^31-1, the range of the C library's rand(), without its lock and
// without state shared between instances. Deterministic for a given seed, so
// tests seed (inject) it and compare runs.
class Random31 {
public:
    static constexpr std::int32_t maxValue = 0x7fffffff;

    explicit Random31(std::uint64_t seed = 0x853c49e6748fea9bULL) { reseed(seed); }

    // A seed from the system's random device: for a generator made (and
    // seeded once) off the audio thread.
    static std::uint64_t deviceSeed()
    {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }

    void reseed(std::uint64_t seed)
    {
        // splitmix64 spreads any seed (0 included) over the state.
        state_ = seed + 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        state_ = z ^ (z >> 31);
        if (state_ == 0)
            state_ = 0x2545f4914f6cdd1dULL;
    }

    // Next value in 0..2^31-1 (xorshift64*, top 31 bits).
    std::int32_t next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::int32_t>((state_ * 0x2545f4914f6cdd1dULL) >> 33);
    }

    // Next value in [0, 1) (24 bits, so the float never rounds up to 1).
    float unit() { return static_cast<float>(next() >> 7) * (1.0f / 16777216.0f); }

private:
    std::uint64_t state_ = 0;
};

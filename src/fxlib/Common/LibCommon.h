#pragma once

#include <atomic>

// The library-wide sample rate: the rate an effect is prepared at, written
// by whichever thread prepares one. Atomic, so that reading it while another
// instance is being prepared is never a data race; designs that run while
// audio runs read their own effect's rate instead (FxCommon::rate()), since
// this value may belong to another instance by then.
class LibraryRate {
public:
    operator float() const { return value_.load(std::memory_order_relaxed); }
    LibraryRate& operator=(float rate)
    {
        value_.store(rate, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<float> value_{44100.0f};
};

// Root of every effect and of most DSP blocks.
class LibCommon {
public:
    LibCommon() = default;
    virtual ~LibCommon() = default;

    // Recompute everything that depends on the sample rate.
    virtual void onSampleRateChanged() {}

    static LibraryRate sampleRate;
    static constexpr float pi = 3.14159274f;
    static constexpr float twoPi = 6.28318548f;
};

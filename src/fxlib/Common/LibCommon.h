#pragma once

// Root of every effect and of most DSP blocks: holds the one sample rate the
// whole library designs its filters for.
class LibCommon {
public:
    LibCommon() = default;
    virtual ~LibCommon() = default;

    // Recompute everything that depends on the sample rate.
    virtual void onSampleRateChanged() {}

    static float sampleRate;
    static constexpr float pi = 3.14159274f;
    static constexpr float twoPi = 6.28318548f;
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"

#include <array>
#include <cstdint>
#include <random>

// Test-signal source of the loudness twin chain: replaces its input with
// white noise shaped by a fixed nine-filter voicing. One instance per channel,
// each with its own noise. No parameters.
class BaseWhiteNoiseFiltGenerator : public FxFrame {
public:
    static constexpr int kNumFilters = 9;

    BaseWhiteNoiseFiltGenerator();

    void reset() override {}
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;

    // The noise generator is seeded afresh every this many samples.
    static constexpr int kNoiseStep = 128;

    // Makes this instance's noise repeatable (tests).
    void seedNoise(std::uint32_t seed);

    // Per filter (gain dB, frequency Hz, q) in filter order, then the output gain in dB.
    static const std::array<float, 3 * kNumFilters + 1> voicing;

private:
    void applyParameter(int, float) override {}
    float outputGain = 1.0f;
    std::array<FiltBiquad, kNumFilters> filters;
    // Seeds the generator of each step. It is itself seeded once from the
    // system's random device, so the audio thread never touches the device.
    std::mt19937 seedSource;
    std::mt19937 noise;
    int stepPosition = 0; // samples into the current step
};

#pragma once

#include "Common/FxFrame.h"
#include "Modulation/RecordingNoise.h"

#include <cstdint>

// The RecordingNoise block as an effect with its two knobs and power switch.
// Not in the registry.
class fxNoiseGenerator : public FxFrame {
public:
    enum Param {
        kGain,      // noise gain 10^((15 x - 3) / 20): -3 to +12 dB
        kThreshold, // crackle threshold 40 T(x) - 40 dB, T the default knob taper
        kNumParams
    };

    using CrackleSource = RecordingNoise::CrackleSource;
    using LoopReader = RecordingNoise::LoopReader;
    using Dynamics = RecordingNoise::Dynamics;
    static constexpr float kCrackleRate = RecordingNoise::kCrackleRate;
    static constexpr float kLowRate = RecordingNoise::kLowRate;
    static constexpr float kHighRate = RecordingNoise::kHighRate;

    fxNoiseGenerator();

    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    // The generator is seeded once from the system; tests seed it themselves.
    void seedNoise(std::uint64_t seed) { noise_.seed(seed); }

    const CrackleSource& crackle(int source) const { return noise_.crackle(source); }
    const LoopReader& lowLoop() const { return noise_.lowLoop(); }
    const LoopReader& highLoop() const { return noise_.highLoop(); }
    float thresholdDb() const { return noise_.thresholdDb(); }
    static Dynamics crackleDynamics(float levelDb, float thresholdDb)
    {
        return RecordingNoise::crackleDynamics(levelDb, thresholdDb);
    }

private:
    void applyParameter(int index, float value) override;

    RecordingNoise noise_;
};

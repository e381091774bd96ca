#pragma once

#include "Common/filters/FiltBiquad.h"
#include "System/DualPathFrame.h"

#include <array>

// The start of a dual-path section: divides the signal into path A and path
// B by copying it, by frequency (highs to A, lows to B) or by level (loud
// passages to A, quiet ones to B, with a slow crossfade). Takes ordinary
// channels and writes four slots: path A channels 0 and 1, then path B's.
class fxSplitter : public DualPathFrame {
public:
    enum Param {
        kSplitMode,  // 0 signal (copy), 0.001 frequency, 0.002 level
        kCopyTarget, // 0 path A only, 0.001 both paths, 0.002 path B only
        kCrossover,  // 0..1: 100 Hz .. 1951 Hz
        kThreshold,  // 0..1: -60 dB .. 0 dB
        kNumParams
    };
    enum SplitMode { kSignal, kFrequency, kLevel };
    enum CopyTarget { kPathA, kBothPaths, kPathB };

    fxSplitter();

    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    // A three-way choice from a value: below 0.0005, below 0.0015, otherwise.
    static int choice(float value);
    static float crossoverHz(float value);

private:
    void applyParameter(int index, float value) override;
    void processSignal(const ProcessParam& param);
    void processFrequency(const ProcessParam& param);
    void processLevel(const ProcessParam& param);

    int split_mode = kSignal;
    int copy_target = kPathB;
    float crossover_hz = 100.0f;
    float threshold = 0.001f;
    float threshold_db = -60.0f;
    FiltBiquad high_pass0, high_pass1, low_pass0, low_pass1;
    float crossfade = 0.5f; // 0 all to path A .. 1 all to path B
    float envelope = 0.5f;
    float last_detector = 0.0f;
    float attack_time = 0.02f;
    float release_time = 0.2f;
    float crossfade_time = 0.5f;
    float release_coefficient = 0.0f;
    float attack_coefficient = 0.0f;
    float crossfade_step = 0.0f;
};

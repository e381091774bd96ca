#pragma once

#include "Common/MonoFrame.h"

#include <array>

// The classic amp's built-in tremolo: the signal's level swings with a
// squared cosine whose rate lies between a minimum and a maximum speed, and
// is blended with the unmodulated signal. Circuit type 1 passes the signal
// unchanged. Mono.
class tarnOneTremoloCircuit : public MonoFrame {
public:
    enum Param {
        kSwitch,      // on above 0.5; the sound does not depend on it
        kCircuitType, // round(1000 v): 0 tremolo, 1 pass-through
        kSpeed,       // 0..1 between the minimum and the maximum speed
        kDepth,       // 0..1
        kMinSpeed,    // Hz
        kMaxSpeed,    // Hz
        kMix,         // share of the modulated signal
        kNumParams
    };

    tarnOneTremoloCircuit();
    using FxFrame::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    // Both recompute the target rate, target depth and compensation gain
    // (type 0 only); the argument is not read.
    void updateStatus();
    void circuitSelect(int type);

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    bool switchOn_ = true;
    int circuitType_ = 0;
    float mix_ = 0.6f;
    float speed_ = 0.5f;
    float depth_ = 0.5f;
    float smoothedRateHz_ = 0.0f;
    float targetRateHz_ = 2.5f;
    float smoothedDepth_ = 0.0f;
    float targetDepth_ = 0.5f;
    float minSpeedHz_ = 0.5f;
    float maxSpeedHz_ = 4.5f;
    int sampleCounter_ = 0; // the oscillator's phase in samples
    float compensationGain_ = 1.49623566f;
};

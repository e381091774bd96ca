#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/MonoFrame.h"

#include <array>

// A compact vibe pedal: two first-order all-pass stages whose coefficient a
// rectified sine sweeps, mixed half and half with the dry signal, a light
// amplitude throb at the sweep rate, a fixed +4 dB and a fixed four-section
// tone EQ. Mono.
class FxVoodooMicroVibe : public MonoFrame {
public:
    enum Param {
        kSpeed,     // LFO 0.5 (4.6 T(x) + 0.4) Hz, T the default knob taper: 0.2 to 2.497 Hz
        kIntensity, // sweep depth -0.2 x - 0.73, throb depth 0.2 x
        kNumParams
    };

    FxVoodooMicroVibe();

    void reset() override;
    void onSampleRateChanged() override;

    float lfoHz() const { return lfoHz_; }
    // The all-pass coefficient designed at 44.1 kHz, carried to rate so that
    // the stage's break frequency stays where it was.
    static float coefficientAtRate(float coefficient44k, float rate);

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;
    // The all-pass stages and the tone EQ over a chunk whose sweep is known.
    void filterChunk(const float* in, float* out, const float* coefficient, const float* gain, int n);

    float inputGain_ = 1.0f;
    float wetShare_ = 0.5f;
    float lfoHz_ = 0.0f;
    float sweepDepth_ = 0.0f;
    int lfoCounter_ = 0;
    float coefficientOffset_ = -0.04f;
    // Previous input and output of each all-pass stage.
    float stage1In_ = 0.0f, stage1Out_ = 0.0f;
    float stage2In_ = 0.0f, stage2Out_ = 0.0f;
    // High-pass 80 Hz, then peaks at 251, 774 and 1600 Hz.
    std::array<FiltBiquad, 4> tone_;
    float throbDepth_ = 0.0f;
    float outputGain_ = 1.5848932f; // +4 dB
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/oscillators/LFO.h"
#include "Modulation/PhaserFrame.h"

#include <array>
#include <string>

// A vibe with VIBRATO and CHORUS modes: two all-pass stages share one
// coefficient driven by a rectified, fourth-root-shaped sine; a -12 dB shelf
// at 5 kHz darkens the result, which is mixed with the dry signal. Mono.
class FxUnivoxUniVibe : public FxFrame {
public:
    enum Param {
        kSpeed,     // 8.995 v + 0.005 Hz; the sine runs at half of it, its rectified value at it
        kMode,      // "VIBRATO" below 0.5, else "CHORUS"
        kIntensity, // VIBRATO: sweep offset 0.06 v; CHORUS: mix 0.5 P(v) + 0.5
        kNumParams
    };

    FxUnivoxUniVibe();

    // The mix in use back to 0: the effect fades in from dry again.
    void reset() override { mix_ = 0.0f; }
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    bool chorus() const { return chorus_; }
    float sweepOffset() const { return offset_; }
    float mixTarget() const { return mixTarget_; }
    float outputGain() const { return outputGain_; }
    float lfoRateHz() const { return lfo_.getRate(); }

private:
    void applyParameter(int index, float value) override;
    LFO lfo_;
    AutoBuffer signal_, modulator_;
    std::array<AllpassStage, 2> stages_;
    FiltBiquad shelf_;
    bool chorus_ = false;
    float offset_ = 0.0f;
    float mixTarget_ = 1.0f;
    float mix_ = 0.0f;
    float outputGain_ = 1.0f;
};

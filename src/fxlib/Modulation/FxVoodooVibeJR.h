#pragma once

#include "Common/FxFrame.h"
#include "Modulation/PhaserFrame.h"

#include <array>

// A vibe: four first-order all-pass stages in two pairs with their own
// centres and sweep depths (the voicing knob), swept by a sine and mixed with
// the dry signal, at the host rate. Mono.
class FxVoodooVibeJR : public FxFrame {
public:
    enum Param {
        kSpeed,   // 3.2 v + 0.9 Hz up to 0.5, 15 (v - 0.5) + 2.5 Hz above: 0.9 to 10 Hz
        kVoicing, // the pairs' sweep depths and centres, between the knots below
        kDepth,   // scales the sweep
        kMix,     // dry share 0.5 v, stage share 1 - 0.5 v
        kNumParams
    };

    // Sweep depths K1, K2 and centres B1, B2 of the two pairs.
    struct Voicing {
        float k1, k2, b1, b2;
    };
    // At voicing 0, 0.25, 0.5, 0.75 and 1; straight lines between.
    static const std::array<Voicing, 5> kKnots;
    static Voicing voicingAt(float v);

    FxVoodooVibeJR();

    // Nothing: the stages and the sweep go on across a power cycle.
    void reset() override {}
    // Restarts the sine at phase 0 and applies the knobs again.
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    float rateHz() const { return rate_; }
    const Voicing& voicing() const { return voicing_; }

private:
    void applyParameter(int index, float value) override;
    std::array<AllpassStage, 4> stages_;
    float counter_ = 0.0f; // sample counter of the sine, a float
    float rate_ = 2.18f;
    Voicing voicing_ = kKnots[3];
    float depth_ = 0.5f, mix_ = 0.5f;
};

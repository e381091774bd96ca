#pragma once

#include "Common/FxFrame.h"
#include "NoiseGate/ThreeBandGate.h"

#include <array>

// The basic noise-gate pedal: three bands (split at 300 Hz and 1000 Hz), each
// opening and closing on its own level with its own speed; a closed band is
// lowered by 20 dB or muted.
class fxNoisegateBasic : public FxFrame {
public:
    enum Param {
        kThreshold, // 0.002475 P(v) + 0.000025 (P: the audio knob law), -92 to -52 dB
        kAttack,    // corners 130 e + 15, 70 e + 7, 20 e + 2 Hz with e = 1 - v (high, mid, low)
        kRelease,   // corners 130 v + 15, 70 v + 7, 20 v + 2 Hz
        kMode,      // above 0.5: "MUTE" (floor 0); else "REDUC" (floor 0.1)
        kNumParams
    };

    fxNoisegateBasic();
    void onSampleRateChanged() override;
    // Clears the split filters, so a gate switched back on starts from
    // silence; the band gains carry on.
    void reset() override;
    void process(const ProcessParam& param) override;

    static float thresholdOf(float value);
    // The corner a value gives a band's attack or release, held above 0 Hz
    // for values outside the range (a corner at or below 0 would make the
    // band gain diverge).
    static float attackCornerHz(ThreeBandGate::Band band, float value);
    static float releaseCornerHz(ThreeBandGate::Band band, float value);

    const ThreeBandGate& gate() const { return gate_; }

private:
    void applyParameter(int index, float value) override;

    ThreeBandGate gate_;
};

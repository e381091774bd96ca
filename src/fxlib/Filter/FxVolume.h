#pragma once

#include "Common/FxFrame.h"

// Volume pedal: one knob from silence to just under unity along the default
// audio taper, reached through a slow per-sample glide so moves never click.
class FxVolume : public FxFrame {
public:
    enum Param {
        kVolume, // gain T(v): T(0.5) = 0.2962, T(1) = 0.99881107
        kNumParams
    };

    FxVolume();
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    float targetGain() const { return target_; }
    float gainInUse() const { return gain_; }

private:
    void applyParameter(int index, float value) override;

    float target_ = 0.99881107f;
    // Starts at unity, not at the target: a new pedal glides down to T(1).
    float gain_ = 1.0f;
};

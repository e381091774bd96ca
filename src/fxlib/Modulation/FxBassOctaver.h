#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/MonoFrame.h"
#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/Taper.h"

#include <array>

// Bass octave pedal: a voice one octave below the input (the downward
// phase-vocoder shifter at -12 semitones, times 4), boosted by a +6 dB peak
// at one of three frequencies, mixed with the direct signal at its own
// level. Mono; the direct signal is not delayed to the voice's latency.
class FxBassOctaver : public MonoFrame {
public:
    enum Param {
        kDirectLevel, // audio taper of the knob, gliding 0.2 % per sample
        kTone,        // above 0.66: 400 Hz "High"; above 0.33: 150 Hz "Mid"; else 50 Hz "Low"
        kOctaveLevel, // audio taper of the knob, gliding 0.2 % per sample
        kNumParams
    };

    FxBassOctaver();

    void reset() override;
    void onSampleRateChanged() override;

    float toneFrequencyHz() const { return toneHz_; }
    const PvPitchShiftDn& shifter() const { return shifter_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    float toneHz_ = 150.0f;
    AutoBuffer direct_;
    AutoBuffer octave_;
    Taper directLevel_;
    Taper octaveLevel_;
    PvPitchShiftDn shifter_;
    FiltBiquad tone_;
};

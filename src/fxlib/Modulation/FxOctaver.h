#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/Taper.h"

#include <array>

// Octave pedal: the dry guitar with a voice one octave below (thinned by a
// one-pole high-pass at 400 Hz) and one an octave above (a -15 dB shelf from
// 4 kHz), each at its own level. The voices come from the phase-vocoder
// shifters, boosted by 3.6 (+11.1 dB); their frame latency is not
// compensated. Mono: one instance per channel.
class FxOctaver : public FxFrame {
public:
    enum Param {
        kDryLevel,  // audio taper P(v), gliding 0.2 % per sample
        kDownLevel, // audio taper P(v)
        kUpLevel,   // audio taper P(v)
        kNumParams
    };
    static constexpr float kVoiceGain = 3.6f;

    FxOctaver();

    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    const Taper& level(int index) const { return levels_[static_cast<size_t>(index)]; }
    const PvPitchShiftDn& downShifter() const { return down_; }
    const PvPitchShiftUp& upShifter() const { return up_; }

private:
    void applyParameter(int index, float value) override;
    void block(const float* in, float* out, int n);

    AutoBuffer dry_, downBuffer_, upBuffer_;
    std::array<Taper, kNumParams> levels_; // dry, down, up
    PvPitchShiftDn down_;
    PvPitchShiftUp up_;
    FiltBiquad upShelf_;
    FiltOnePole downHighPass_;
};

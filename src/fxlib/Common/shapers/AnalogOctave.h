#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/resamplers/OversampledStage.h"

// The octave-up voice of the fuzzes with an octave control: the signal
// rectified (or squared) at twice the rate, which doubles its fundamental,
// brought back to the rate, rid of the DC by a 31 Hz high-pass and given
// +6 dB below 150 Hz. The owner scales and mixes the voice.
class AnalogOctave {
public:
    static constexpr int kFactor = 2;

    // Designed for 44.1 kHz until the owner prepares it for its rate.
    AnalogOctave();
    // Redesigns every filter for the rate and sizes the work buffer for blocks
    // of up to maxBlock samples; the filter memories stay.
    void prepare(float rate, int maxBlock);
    // 0: full-wave rectifier |s|; any other value: square law 4 s^2. Takes
    // effect with the next block.
    void setType(int newType) { type_ = newType; }
    int type() const { return type_; }
    // n samples of the octave voice; out may equal in.
    void process(const float* in, float* out, int n);
    // The memories to silence.
    void clear();

private:
    FiltOnePole dcHighPass_;
    OversampledStage stage_;
    FiltBiquad lowShelf_;
    int type_ = 0;
};

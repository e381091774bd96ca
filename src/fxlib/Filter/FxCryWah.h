#pragma once

#include "Common/FxFrame.h"
#include "Common/filters/SweepSection.h"

// Foot-controlled wah: one pedal value moves a resonant band-pass from
// 300 Hz to 1500 Hz while its Q and peak gain rise with it; all three glide
// per sample. The output is the band-pass alone, doubled.
class FxCryWah : public FxFrame {
public:
    enum Param {
        kPedal, // centre 1200 p + 300 Hz, Q 2 p + 4, gain 5 p + 26 dB
        kNumParams
    };

    FxCryWah();
    void reset() override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;

    // The smoothed design of the last sample.
    float centreHz() const { return centre_; }
    float quality() const { return q_; }
    float gainDb() const { return gainDb_; }

private:
    void applyParameter(int index, float value) override;
    void block(const float* x, float* y, int n);

    float centreTarget_ = 660.0f, qTarget_ = 4.6f, gainTarget_ = 27.5f;
    // A new pedal glides from the heel's centre and a lower Q.
    float centre_ = 300.0f, q_ = 2.2f, gainDb_ = 27.5f;
    SweepSection section_;
};

#pragma once

#include "Common/FxFrame.h"
#include "Common/dynamics/RingMeanEnvelope.h"
#include "Common/filters/SweepSection.h"

#include <array>

// Wah on one resonant peaking filter (+45 dB peak after a -23.5 dB input
// gain) swept from 580 Hz, Q 0.6 to 2050 Hz, Q 0.18 by a pedal value, an
// envelope follower or a five-pattern oscillator whose period is free or a
// note value of the tempo. The output is the filtered signal only.
class fxVoxWah : public FxFrame {
public:
    enum Param {
        kPedal,       // the manual sweep position
        kMode,        // above 0.75 auto (envelope), above 0.25 oscillator, else manual
        kSensitivity, // envelope gain 9 v + 8 dB
        kPattern,     // oscillator pattern 1 to 5 in steps of 0.2
        kSpeed,       // free: (875 v + 125) ms; synced: 1/8, 1/4, 1/2, 1/1 note
        kSync,        // the speed follows the tempo unless below 0.5
        kNumParams
    };
    enum Mode { kManual, kLfo, kAuto };

    fxVoxWah();
    using FxFrame::getParameterText;
    // The speed's text follows the sync switch as well as the value.
    std::wstring getParameterText(int index, float value) override;
    // The oscillator, the envelope, the glides and the filter carry on.
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;

    // The pattern value (0 to 1) at sample t of a period of T samples.
    static float patternValue(int pattern, double t, double period);

    int pattern() const { return pattern_; }
    float periodSeconds() const { return period_; }
    double periodSamples() const { return periodSamples_; }
    double lfoPosition() const { return lfoPosition_; }
    float control() const { return control_; }
    float centreHz() const { return centre_; }
    float quality() const { return q_; }

private:
    void applyParameter(int index, float value) override;
    void applySpeed();
    void restartLfo();
    void block(const float* x, float* y, int n);
    float controlAt(Mode mode, float x);

    float pedal_ = 0.0f;
    float control_ = 0.0f;
    float centre_ = 580.0f, q_ = 0.6f;
    float sensitivity_ = 1.0f;
    RingMeanEnvelope envelope_;
    int pattern_ = 2;
    float multiplier_ = 2.0f;
    float period_ = 0.5f;
    float beat_ = 1.0f; // seconds of a quarter note at the last usable tempo
    double periodSamples_ = 1.0, lfoPosition_ = 0.0;
    SweepSection section_;
};

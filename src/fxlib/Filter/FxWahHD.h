#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/dynamics/RingMeanEnvelope.h"
#include "Common/filters/SweepSection.h"

#include <array>
#include <atomic>
#include <vector>

// Full wah: a resonant low-pass, band-pass or peaking filter sweeps between
// the corners of one of six voicings, moved by a pedal value, an oscillator
// or an envelope follower. A tube-curve boost and two tone peaks sit before
// it, a dry/wet mix after it. The smoothed sweep position is published as
// real-time item 0 (one float, 0 to 1).
class FxWahHD : public FxFrame {
public:
    enum Param {
        kType,        // int(1000 v): 0 low-pass, 1 band-pass, 2 peaking
        kVoicing,     // 0, 0.001 .. 0.005: voicings 1 to 6
        kResonance,   // Q scale and resonance gain, by type
        kLowTone,     // 30 v - 15 dB at 100 Hz
        kHighTone,    // 30 v - 15 dB at 3000 Hz
        kBoostLevel,  // 12 v - 3 dB before the tube curve
        kBoostSwitch, // on above 0.5
        kMode,        // above 0.8 envelope, above 0.4 oscillator, else manual
        kPedal,       // the manual sweep position
        kLfoRate,     // 1.8 T(v) + 0.2 Hz
        kSensitivity, // envelope gain 9 v + 8 dB
        kDryWet,      // up to 0.5 the wet rises, above it the dry falls
        kNumParams
    };
    enum Mode { kManual, kLfo, kEnvelope };

    FxWahHD();
    // -1 for an index outside the count.
    float getParameter(int index) override;
    using FxFrame::getParameterText;
    // The voicing, resonance, tones, rate and mix read as what is in use;
    // "empty" for an index outside the count.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    // State for tests: the smoothed control, the sweep position P and the
    // design (centre and Q) of the last sample.
    float control() const { return control_; }
    float position() const { return position_; }
    float centreHz() const { return centre_; }
    float quality() const { return q_; }
    int lfoCounter() const { return lfoCounter_; }
    int ringLength() const { return envelope_.ringLength(); }

private:
    void applyParameter(int index, float value) override;
    void block(float* x, float* y, int n);
    // The block's smoothed control into work_ and, with the boost on, its
    // boosted and high-passed input into filtered_ (x: the input).
    void controls(const float* x, int n);
    // Designs the block's wah sections from the control in work_.
    void design(int n);

    int type_ = -1;
    float outFactor_ = 1.0f, peakReduction_ = 0.0f;
    int voicing_ = 4;
    float low_ = 600.0f, high_ = 1860.0f;
    float qScale_ = 1.0f, resonance_ = 1.0f;
    Mode mode_ = kEnvelope;
    float pedal_ = 0.0f;
    float control_ = 0.0f;
    float position_ = 0.0f, centre_ = 0.0f, q_ = 0.0f;
    float lfoRate_ = 0.733f;
    int lfoCounter_ = 0;

    RingMeanEnvelope envelope_;
    float detectorGain_ = 15.008513f, sensitivity_ = 1.0f;

    bool boostOn_ = true;
    float boostTarget_ = 1.0f, boostGain_ = 0.0f;
    float dry_ = 0.0f, wet_ = 1.0f;
    float dryGain_ = 0.0f, wetGain_ = 0.0f, resonanceGain_ = 0.0f, factorGain_ = 0.0f;

    FiltBiquad preEmphasis_, lowTone_, highTone_, voicingPeak_;
    FiltOnePole highPassIn_, highPassOut_;
    AudioNonLinearCurve tube_;
    SweepSection section_;
    std::vector<float> filtered_, work_;

    // The smoothed control for readers on other threads.
    std::atomic<float> meter_{0.0f};
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"

#include <array>
#include <string>

// Three-band compressor of the acoustic voicing: two low-passes (Q 0.7)
// split the input into a low, a middle and a high band by subtraction (so
// the three bands sum back to the input), each band runs its own soft-knee
// compressor with a make-up gain, and the bands are summed. Mono: process
// takes channel 0. Not in the effect registry; only the acoustic voicing
// owns it. Work buffers are sized for maxBlockSize() when it is prepared
// (construction, setMaxBlockSize, a rate change); longer blocks run in
// pieces, so process never allocates.
class fxGuitarToAcousticComp : public FxFrame {
public:
    // Values 0..1. Thresholds 110 v - 100 dB; ratios 18.8 v + 1.2 : 1;
    // attacks 99.5 v + 0.5 ms; releases 1980 v + 20 ms; make-up gains
    // 24 v - 12 dB; split 0/1 a low-pass at 1140 v + 30 Hz, split 1/2 at
    // 7800 v + 1200 Hz.
    enum Param {
        kBand0Threshold, kBand0Ratio, kBand0Attack, kBand0Release, kBand0Gain,
        kSplit01,
        kBand1Threshold, kBand1Ratio, kBand1Attack, kBand1Release, kBand1Gain,
        kSplit12,
        kBand2Threshold, kBand2Ratio, kBand2Attack, kBand2Release, kBand2Gain,
        kNumParams
    };
    static constexpr int kNumBands = 3;

    // One band's compressor. The knee (0..1, 0.5 here) sets the knee width
    // -threshold x knee dB, centred on the threshold.
    struct BandCompressor {
        float thresholdLinear = 1.0f;
        float thresholdDb = 0.0f;
        float attackSeconds = 0.0f, attackCoef = 1.0f;
        float releaseSeconds = 0.0f, releaseCoef = 1.0f;
        float ratio = 1.0f;
        float lastLevelDb = -96.0f;
        float envelope = 0.0f;
        float lastGain = 1.0f;
        float lastGainDb = 0.0f;
        float makeUpGain = 1.0f;
        float smoothedThresholdDb = 0.0f;
        float knee = 0.0f;
        float kneeWidthDb = 0.0f;
        float kneeLowDb = 0.0f, kneeHighDb = 0.0f;
        dynamics::GlidingKnee law;

        void setThresholdDb(float db);
        void setKnee(float k);
        void setRatio(float r);

    private:
        void updateKnee();
    };

    // Defaults set through setParameter, knee 0.5 on every band, prepared for
    // the library rate.
    fxGuitarToAcousticComp();
    ~fxGuitarToAcousticComp() override;

    // Name with the stored value ("Band0 thres -34.0dB"); empty above 16.
    std::wstring getParameterText(int index) override;
    // The value alone ("-34.0dB") from the table; "%1.1f" of 10 v above 16.
    using FxFrame::getParameterText;
    // Attack and release coefficients for rate(), the work buffers for
    // maxBlockSize(), then every stored value applied again.
    void onSampleRateChanged() override;

    using FxFrame::process;
    // Channel 0 of a block through the power switch's fades.
    void process(float** in, float** out, int numSamples) override;
    // One mono block; in may equal out. in is never written.
    void process(const float* in, float* out, int count);

    void setKnee(int band, float knee);
    const BandCompressor& band(int index) const { return bands_[static_cast<size_t>(index)]; }

private:
    void applyParameter(int index, float value) override;
    void block(float* x, int n);

    std::array<BandCompressor, kNumBands> bands_;
    FiltBiquad split01_, split12_;
    // Per band: its signal, its envelope (then its gain) and its gliding
    // threshold in octaves.
    std::array<AutoBuffer, kNumBands> signal_, envelope_, glide_;
};

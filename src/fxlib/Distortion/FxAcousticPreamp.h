#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/Taper.h"
#include "Distortion/DriveFx.h"

#include <array>
#include <atomic>

// The acoustic-guitar preamp: pad and phase switches, a brilliance shelf, a
// gain taper into a gentle biased valve curve, a three-position low cut, a
// three-band EQ, a feed-forward compressor and the level, with an output
// peak meter the host reads as realtime data (id 0: one float, dB).
class FxAcousticPreamp : public DriveFx {
public:
    enum Param { kBass, kMid, kTreble, kPad, kPhase, kLevel, kGain, kCompressor, kBrilliance, kLowCut, kUnused,
                 kNumParams };

    FxAcousticPreamp();
    using DriveFx::process;
    void process(const ProcessParam& param) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    void reset() override;
    void onSampleRateChanged() override;

    float inputFactor() const { return pad_ * phase_; }
    float levelTarget() const { return levelTarget_; }
    float thresholdDb() const { return thresholdDb_; }
    float ratio() const { return ratio_; }
    float attackCoeff() const { return attack_; }
    float releaseCoeff() const { return release_; }
    const FiltBiquad& lowCut() const { return filters_[1]; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void compress(float* y, int n);
    void meter(const float* y, int n);

    float pad_ = 1.0f, phase_ = 1.0f;
    // brilliance shelf, low cut, bass, mid, treble
    std::array<FiltBiquad, 5> filters_;
    Taper gain_;
    AudioNonLinearCurve curve_;
    FiltOnePole dcBlockerIn_, dcBlockerOut_;
    float thresholdDb_ = 6.0f, ratio_ = 1.0f;
    float envelope_ = 0.0f, smoothedThresholdDb_ = 0.0f;
    float attack_ = 0.0f, release_ = 0.0f;
    AutoBuffer envelopes_, thresholds_;
    float level_ = 0.0f, levelTarget_ = 0.0f;
    int meterCount_ = 0;
    float meterPeak_ = 0.0f;
    // Read by the host from another thread while the audio thread writes it.
    std::atomic<float> meterDb_{0.0f};
};

#pragma once

#include "Common/AutoBuffer.h"

// The bass voicing's compressor: a peak envelope, a hard knee tested against
// the set threshold with its slope from a threshold that glides 1 % per
// sample, and an output gain that glides the same way. Settings are values
// 0..1. Mono; process never allocates for blocks up to the prepared maximum
// and runs longer blocks in pieces.
class SynthComp {
public:
    // Rate 44100, -30 dB, ratio 3, attack and release 0.5 (50.5 ms,
    // 1025 ms), unity output; prepared for blocks of 4096.
    SynthComp();

    // Sizes the work buffers (allocates; call it off the audio thread).
    void prepare(int maxBlock);

    // (1 - v) 60 - 60 dB: 0 dB at 0, -60 dB at 1.
    void setThreshold(float v);
    // 10 v + 1.
    void setRatio(float v);
    // (99 v + 1) ms.
    void setAttack(float v);
    // (1950 v + 50) ms.
    void setRelease(float v);
    // 40 v - 20 dB, reached by a 1 % per sample glide.
    void setOutputGain(float v);
    // Stores the rate (a rate no effect runs at is ignored) and recomputes
    // both coefficients.
    void setSampleRate(float rate);
    // Both coefficients for the stored rate again.
    void onSampleRateChanged();

    float getThr() const { return thresholdDb_; }
    float getRatio() const { return ratio_; }
    // Rounded to whole milliseconds.
    int getAttack_ms() const;
    int getRelease_ms() const;
    float attackCoefficient() const { return attackCoef_; }
    float releaseCoefficient() const { return releaseCoef_; }
    float outputGainTarget() const { return outputGainTarget_; }

    // n samples; in may equal out.
    void process(const float* in, float* out, int n);

private:
    void block(const float* in, float* out, int n);

    float sampleRate_ = 44100.0f;
    float thresholdLinear_ = 0.031622777f;
    float thresholdDb_ = -30.0f;
    float attack_ = 0.5f, release_ = 0.5f;
    float attackSeconds_ = 0.0505f, releaseSeconds_ = 1.025f;
    float attackCoef_ = 0.0f, releaseCoef_ = 0.0f;
    float ratio_ = 3.0f;
    float lastLevelDb_ = -96.0f;
    float envelope_ = 0.0f;
    float lastGain_ = 1.0f, lastGainDb_ = 0.0f;
    float smoothedThresholdDb_ = 0.0f;
    float outputGainTarget_ = 1.0f;
    float smoothedOutputGain_ = 1.0f;
    AutoBuffer envelopes_, glides_;
};

#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FxCommon.h"

#include <array>
#include <vector>

// The compressor pedals: a peak follower, a hard-knee gain computer above a
// fixed threshold whose slope runs from a gliding copy of the threshold, a
// gliding output level and, where the pedal has one, an automatic make-up
// that lifts a full-scale input's compressed level to -26 dB.
class PedalCompressor : public FxCommon {
public:
    void reset() override {}
    void process(float** in, float** out, int numSamples) override;

    float thresholdDb() const { return thresDb_; }
    float ratio() const { return ratio_; }
    float makeUp() const { return makeUp_; }
    float attackSeconds() const { return attackS_; }
    float releaseSeconds() const { return releaseS_; }
    float outputLevel() const { return level_; }
    float envelope() const { return env_; }
    // The gain of the last sample, before the output level and make-up.
    float gain() const { return gain_; }
    float glidingThresholdDb() const { return glideDb_; }

    // Make-up for threshold t dB and ratio r: 10^(a/20) when
    // a = -26 - (t - t/r) lies above 0, else 1.
    static float makeUpFor(float thresDb, float ratio);

protected:
    void setAttack(float seconds);
    void setRelease(float seconds);
    // Ratio held at 1 or more.
    void setLaw(float thresDb, float ratio, bool withMakeUp);
    void setOutputLevel(float level) { level_ = level; }
    void prepareBuffers();

    // Per sample: out = glided level gain x make-up, by default.
    virtual void finish(const float* x, const float* gain, float* y, int n);

    std::vector<float> glide_, gains_;
    float smoothedLevel_ = 0.0f;

private:
    void block(const float* x, float* y, int n);

    float thresDb_ = 0.0f, ratio_ = 1.0f, makeUp_ = 1.0f;
    float attackS_ = 0.01f, releaseS_ = 1.0f;
    float attack_ = 0.0f, release_ = 0.0f;
    float level_ = 1.0f;
    float env_ = 0.0f, gain_ = 1.0f, glideDb_ = 0.0f;
};

// Blend, attack, output level, tone and compression (ratio 1..15).
class FxComp : public PedalCompressor {
public:
    enum Param { kBlend, kAttack, kLevel, kTone, kCompression, kNumParams };

    FxComp();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void onSampleRateChanged() override;

    float blendTarget() const { return blend_; }

private:
    void finish(const float* x, const float* gain, float* y, int n) override;

    std::array<float, kNumParams> params_{0.7f, 0.4f, 0.5f, 0.5f, 0.6f};
    float blend_ = 0.0f, smoothedBlend_ = 0.0f;
    FiltBiquad tone_;
};

// Output level, tone, attack and compression (ratio 1..20).
class FxBlueComp : public PedalCompressor {
public:
    enum Param { kLevel, kTone, kAttack, kCompression, kNumParams };

    FxBlueComp();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void onSampleRateChanged() override;

private:
    void finish(const float* x, const float* gain, float* y, int n) override;

    std::array<float, kNumParams> params_{0.5f, 0.5f, 0.4f, 0.6f};
    FiltBiquad tone_;
};

// Output level and compression; a limiter (ratio 100 and beyond).
class FxRedComp : public PedalCompressor {
public:
    enum Param { kLevel, kCompression, kNumParams };

    FxRedComp();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void onSampleRateChanged() override;

private:
    std::array<float, kNumParams> params_{0.6f, 0.22f};
};

// Compression (up to 5:1 at -25 dB) and output level (0..+15 dB); no
// make-up.
class FxBassComp : public PedalCompressor {
public:
    enum Param { kCompression, kLevel, kNumParams };

    FxBassComp();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void onSampleRateChanged() override;
    // "%1.1f" of 10 v for the compression, "%1.1fdB" of 15 v for the level.
    std::wstring getParameterText(int index, float value) override;
    using FxCommon::getParameterText;

private:
    std::array<float, kNumParams> params_{1.0f, 0.0f};
};

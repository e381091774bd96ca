#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Compressor/CompressorCommon.h"

#include <vector>

// The compressor pedals: a peak follower, a hard-knee gain computer above a
// fixed threshold whose slope runs from a gliding copy of the threshold, a
// gliding output level and, where the pedal has one, an automatic make-up
// that lifts a full-scale input's compressed level to -26 dB.
class PedalCompressor : public FxFrame, public DravikLib::PairedFx {
public:
    void reset() override {}
    void process(float** in, float** out, int numSamples) override;
    // With a twin of the same pedal.
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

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
    // The knobs store what the host sets; each law holds its value to 0..1.
    explicit PedalCompressor(std::span<const FxParam> params) : FxFrame(params, Storage::AsGiven) {}

    void setAttack(float seconds);
    void setRelease(float seconds);
    // Ratio held at 1 or more.
    void setLaw(float thresDb, float ratio, bool withMakeUp);
    void setOutputLevel(float level) { level_ = level; }
    void prepareBuffers();

    using Channel = compressor::Channel<PedalCompressor>;
    // The output loop of n samples of channel a and, where b is not null,
    // of channel b beside it: out = glided level x gain x make-up, by
    // default.
    virtual void finish(int n, const Channel& a, const Channel* b);
    template <class Lane>
    static void finishWith(int n, const Channel& a, const Channel* b)
    {
        if (b != nullptr)
            compressor::runLanes<Lane>(n, a, *b);
        else
            compressor::runLanes<Lane>(n, a);
    }

    std::vector<float> glide_, gains_;
    float smoothedLevel_ = 0.0f;

private:
    friend compressor::Blocks<PedalCompressor>;
    struct Level;
    int capacity() const { return static_cast<int>(gains_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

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
    void onSampleRateChanged() override;

    float blendTarget() const { return blend_; }

private:
    void applyParameter(int index, float value) override;
    struct Blend;
    void finish(int n, const Channel& a, const Channel* b) override;

    float blend_ = 0.0f, smoothedBlend_ = 0.0f;
    FiltBiquad tone_;
};

// Output level, tone, attack and compression (ratio 1..20).
class FxBlueComp : public PedalCompressor {
public:
    enum Param { kLevel, kTone, kAttack, kCompression, kNumParams };

    FxBlueComp();
    void onSampleRateChanged() override;

private:
    void applyParameter(int index, float value) override;
    struct Tone;
    void finish(int n, const Channel& a, const Channel* b) override;

    FiltBiquad tone_;
};

// Output level and compression; a limiter (ratio 100 and beyond).
class FxRedComp : public PedalCompressor {
public:
    enum Param { kLevel, kCompression, kNumParams };

    FxRedComp();
    void onSampleRateChanged() override;

private:
    void applyParameter(int index, float value) override;
};

// Compression (up to 5:1 at -25 dB) and output level (0..+15 dB); no
// make-up.
class FxBassComp : public PedalCompressor {
public:
    enum Param { kCompression, kLevel, kNumParams };

    FxBassComp();
    void onSampleRateChanged() override;

private:
    void applyParameter(int index, float value) override;
};

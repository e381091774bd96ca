#pragma once

#include "Compressor/CompressorCommon.h"
#include "Compressor/StudioFrame.h"
#include "Common/Taper.h"

#include <vector>

// Fixed-ratio (5:1) peak compressor pedal with sustain (threshold), level,
// attack and input gain. The level knob acts twice: as a dB gain that glides
// at 0.01 per sample and through a knob taper that glides the final gain at
// 0.002 per sample. The input gain is written into the input itself.
class fxKeeleyComp : public BlockCompressor<fxKeeleyComp, FxFrame> {
public:
    enum Param { kSustain, kLevel, kAttack, kInput, kNumParams };

    fxKeeleyComp();
    void reset() override {}
    void onSampleRateChanged() override;

    float thresholdDb() const { return thresDb_; }
    float levelGain() const { return level_; }
    float taperTarget() const { return taper_.targetGain; }
    float inputGain() const { return input_; }
    float attackSeconds() const { return attackS_; }
    float releaseCoefficient() const { return release_; }
    float currentGain() const { return currentGain_; }

    static constexpr float kRatio = 5.0f;
    static constexpr float kReleaseSeconds = 0.25f;

private:
    friend compressor::Blocks<fxKeeleyComp>;
    void applyParameter(int index, float value) override;
    int capacity() const { return static_cast<int>(envelope_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    float thresDb_ = -25.5f, glideDb_ = 0.0f;
    float attackS_ = 0.00124f, attack_ = 1.0f, release_ = 1.0f;
    float level_ = 1.0f, smoothedLevel_ = 0.0f, input_ = 1.0f;
    float env_ = 0.0f, currentGain_ = 1.0f;
    Taper taper_;
    std::vector<float> envelope_, glide_;
};

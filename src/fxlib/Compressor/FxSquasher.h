#pragma once

#include "Common/dynamics/Dynamics.h"
#include "Common/filters/FiltBiquad.h"
#include "Compressor/CompressorCommon.h"
#include "Compressor/StudioFrame.h"

#include <vector>

// Compressor pedal with two voicings. "Pre": piecewise-linear knob laws, a
// soft knee (0.7), a fixed 1.3 ms attack and an automatic make-up that the
// ratio and sustain knobs set together. "Post": knob-polynomial laws, a hard
// knee and no make-up. A tone control (high-pass and low-pass) sits ahead of
// the detector and the gain; blend mixes the unfiltered dry signal back in.
// Realtime data 0: gain reduction in dB.
class FxBossCP1XComp : public BlockCompressor<FxBossCP1XComp>, public dynamics::KneeControls {
public:
    enum Param { kLevel, kTime, kRatio, kSustain, kTone, kBlend, kVoicing, kNumParams };

    FxBossCP1XComp();
    // The ratio's texts follow the voicing: the stored text reads the
    // ratio in use.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void onSampleRateChanged() override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    // Moves the gain-reduction meter as a read of item 0 does.
    float getCurrentReducedGain() { return reduction_.read(); }

    bool post() const { return post_; }
    float levelDb() const { return levelDb_; }
    float makeUpDb() const { return makeUpDb_; }
    float thresholdOffsetDb() const { return thresOffset_; }
    float makeUpOffsetDb() const { return makeUpOffset_; }
    float highPassHz() const { return highPassHz_; }
    float lowPassHz() const { return lowPassHz_; }
    float currentGain() const { return reduction_.gain(); }

private:
    float ratioFor(float x) const;
    void applyParameter(int index, float value) override;
    friend compressor::Blocks<FxBossCP1XComp>;
    struct Filters;
    struct Output;
    int capacity() const { return static_cast<int>(work_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    bool post_ = false;
    float levelDb_ = 0.0f, level_ = 1.0f, smoothedLevel_ = 0.0f;
    float smoothedInput_ = 0.0f;
    float glideDb_ = 0.0f, thresOffset_ = 0.0f, makeUpOffset_ = 0.0f;
    float makeUpDb_ = 0.0f, makeUp_ = 1.0f, smoothedMakeUp_ = 0.0f;
    float env_ = 0.0f;
    float blend_ = 0.0f, smoothedBlend_ = 0.0f;
    float highPassHz_ = 22.0f, lowPassHz_ = 10000.0f;
    FiltBiquad highPass_, lowPass_;
    std::vector<float> work_, envelope_, glide_;
    compressor::ReductionMeter reduction_{1.0f};
};

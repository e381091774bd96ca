#pragma once

#include "Compressor/CompressorCommon.h"
#include "Compressor/StudioFrame.h"

#include <atomic>
#include <vector>

// Rack peak compressor: stepped ratios (1, 4, 8, 12, 20 and "ALL", 50:1),
// attack and release knobs that run backwards (a higher value is quicker), a
// hard knee, input and output gains, and a meter switch kept for the page.
// Input and output peaks are measured over 50 ms windows. Realtime data:
// 0 input meter, 1 gain reduction, 2 output meter, in dB.
class FxCompRack : public BlockCompressor<FxCompRack> {
public:
    enum Param { kRatio, kAttack, kRelease, kThreshold, kInput, kOutput, kMeter, kNumParams };

    FxCompRack();
    // The meter switch lists its three positions as type 2.
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void onSampleRateChanged() override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    // 20 log10 of the last sample's gain, unclamped.
    float getCurrentReducedGain() const;

    float ratio() const { return ratio_; }
    float thresholdDb() const { return thresDb_; }
    float attackSeconds() const { return attackS_; }
    float releaseSeconds() const { return releaseS_; }
    int meterPosition() const { return meterPosition_; }
    float inputMeterDb() const { return inputMeter_.load(std::memory_order_relaxed); }
    float outputMeterDb() const { return outputMeter_.load(std::memory_order_relaxed); }

private:
    void applyParameter(int index, float value) override;
    friend compressor::Blocks<FxCompRack>;
    struct Detector;
    struct Meters;
    int capacity() const { return static_cast<int>(gained_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    float ratio_ = 4.0f, thresDb_ = -12.0f, glideDb_ = 0.0f;
    float attackS_ = 0.0401f, attack_ = 1.0f, releaseS_ = 0.575f, release_ = 1.0f;
    float inputGain_ = 1.0f, smoothedInput_ = 0.0f, outputGain_ = 1.0f, smoothedOutput_ = 0.0f;
    float env_ = 0.0f;
    int meterPosition_ = 1;
    int windowCount_ = 0;
    float inputPeak_ = 0.0f, outputPeak_ = 0.0f;
    std::atomic<float> inputMeter_{0.0f}, outputMeter_{0.0f}, currentGain_{0.0f};
    std::vector<float> gained_, envelope_, glide_;
};

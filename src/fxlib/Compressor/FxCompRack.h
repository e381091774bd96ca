#pragma once

#include "Common/FxCommon.h"
#include "Common/PairedFx.h"
#include "Compressor/CompressorCommon.h"

#include <array>
#include <atomic>
#include <vector>

// Rack peak compressor: stepped ratios (1, 4, 8, 12, 20 and "ALL", 50:1),
// attack and release knobs that run backwards (a higher value is quicker), a
// hard knee, input and output gains, and a meter switch kept for the page.
// Input and output peaks are measured over 50 ms windows. Realtime data:
// 0 input meter, 1 gain reduction, 2 output meter, in dB.
class FxCompRack : public FxCommon, public DravikLib::PairedFx {
public:
    enum Param { kRatio, kAttack, kRelease, kThreshold, kInput, kOutput, kMeter, kNumParams };

    FxCompRack();
    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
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
    friend compressor::Blocks<FxCompRack>;
    struct Detector;
    struct Output;
    struct Meters;
    int capacity() const { return static_cast<int>(gained_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    std::array<float, kNumParams> params_{};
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

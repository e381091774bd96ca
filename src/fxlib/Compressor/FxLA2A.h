#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltOnePole.h"
#include "Compressor/CompressorCommon.h"
#include "Compressor/StudioFrame.h"

#include <atomic>
#include <vector>

// Optical leveling amplifier: a peak envelope with a 10 ms attack and a
// two-speed release (60 ms while the envelope lies above half its last
// attack value, 2.5 s below), a hard knee, a gain knob, then a 20 Hz
// high-pass and a "12AX7" tube curve. COMPRESS runs ratios 1..3, LIMIT
// 90..100. Realtime data: 0 output meter against +10, 1 gain reduction,
// 2 output meter against +4, in dB.
class fxLA2AComp : public BlockCompressor<fxLA2AComp> {
public:
    enum Param { kMode, kGain, kPeakReduction, kMeter, kNumParams };

    fxLA2AComp();
    // The meter switch lists its three positions as type 2.
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void onSampleRateChanged() override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    // Moves the gain-reduction meter as a read of item 1 does; unclamped.
    float getCurrentReducedGain() { return reduction_.read(); }

    bool limit() const { return limit_; }
    float thresholdDb() const { return thresDb_; }
    float ratio() const { return ratio_; }
    float gain() const { return gain_; }
    int meterPosition() const { return meterPosition_; }
    float currentGain() const { return reduction_.gain(); }
    float envelope() const { return env_; }
    float outputMeterDb() const { return outputMeter_.load(std::memory_order_relaxed); }

private:
    void applyParameter(int index, float value) override;
    friend compressor::Blocks<fxLA2AComp>;
    struct Cell;
    struct Output;
    struct Meter;
    int capacity() const { return static_cast<int>(envelope_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    bool limit_ = false;
    float thresDb_ = -20.0f, glideDb_ = 0.0f, ratio_ = 2.0f;
    float attack_ = 1.0f, fastRelease_ = 1.0f, slowRelease_ = 1.0f;
    float gain_ = 1.0f, smoothedGain_ = 0.0f;
    float env_ = 0.0f, halfPeak_ = 0.0f;
    int meterPosition_ = 0;
    int meterCount_ = 0;
    float meterPeak_ = 0.00001f;
    std::atomic<float> outputMeter_{0.0f};
    FiltOnePole highPass_;
    AudioNonLinearCurve tube_;
    std::vector<float> envelope_, glide_;
    compressor::ReductionMeter reduction_{0.0f};
};

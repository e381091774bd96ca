#pragma once

#include "Common/dynamics/Dynamics.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/dynamics/PeakDetector.h"
#include "Compressor/CompressorCommon.h"
#include "Compressor/StudioFrame.h"

#include <atomic>
#include <vector>

// Studio compressor: input gain, a high-pass and a low-pass ahead of a peak
// or RMS (10 ms window) detector, a soft knee around the threshold, an
// optional 1 ms look-ahead, output gain and a dry/wet mix. Realtime data:
// 0 input level, 1 gain reduction, 2 output level, in dB.
class FxAdvComp : public BlockCompressor<FxAdvComp>, public dynamics::KneeControls {
public:
    enum Param {
        kInput,
        kThreshold,
        kRatio,
        kAttack,
        kRelease,
        kOutput,
        kMix,
        kKnee,
        kLookAhead,
        kDetection,
        kHighPass,
        kLowPass,
        kSpare,
        kNumParams
    };

    FxAdvComp();
    // The mix's stored text reads the mix the audio has reached.
    std::wstring getParameterText(int index) override;
    using StudioFrame::getParameterText;
    void onSampleRateChanged() override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    // Moves the gain-reduction meter as a read of item 1 does; unclamped.
    float getCurrentReducedGain() { return reduction_.read(); }

    float highPassHz() const { return highPassHz_; }
    float lowPassHz() const { return lowPassHz_; }
    int lookAheadSamples() const { return delay_; }
    // The gain of the last sample processed.
    float currentGain() const { return reduction_.gain(); }
    int rmsWindow() const { return static_cast<int>(rmsRing_.size()); }

private:
    friend compressor::Blocks<FxAdvComp>;
    struct Filters;
    struct PairedFilters;
    struct PairedOutput;
    struct Squares;
    struct Output;
    void applyParameter(int index, float value) override;
    int capacity() const { return static_cast<int>(work_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    static constexpr int kLookAheadRing = 44100;

    float inputGain_ = 1.0f, smoothedInput_ = 0.0f;
    float outputGain_ = 1.0f, smoothedOutput_ = 0.0f;
    float mix_ = 1.0f, smoothedMix_ = 0.0f;
    std::atomic<float> shownMix_{0.0f};
    float glideDb_ = 0.0f;
    float env_ = 0.0f;
    bool lookAhead_ = false, rms_ = true;
    float highPassHz_ = 22.0f, lowPassHz_ = 10000.0f;
    FiltBiquad highPass_, lowPass_;
    std::vector<float> work_, envelope_, glide_;
    std::vector<float> rmsRing_;
    int rmsPos_ = 0;
    float rmsSum_ = 0.0f;
    std::vector<float> lookAheadRing_;
    int writePos_ = 0, delay_ = 44;
    PeakDetector inputPeak_, outputPeak_;
    std::atomic<float> inputLevel_{0.0f}, outputLevel_{0.0f};
    compressor::ReductionMeter reduction_{1.0f};
};

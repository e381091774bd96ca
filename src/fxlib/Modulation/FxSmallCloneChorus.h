#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/oscillators/LFO.h"

#include <array>
#include <cstdint>
#include <vector>

// Compact analog-pedal chorus: a bucket-brigade delay modelled as a
// modulated 20 ms line running at 11025 Hz between band-limiting pre- and
// post-filters; one rate knob and a High/Low depth switch (the depth shrinks
// as the rate rises). The wet signal is added to the dry one at equal level.
// Mono.
//
// The host signal is resampled to the internal rate as one stream: the read
// positions come from running sample counts, so the internal path averages
// exactly 11025 Hz and sounds the same whatever block lengths the host uses.
class FxSmallCloneChorus : public FxFrame {
public:
    enum Param {
        kRate,        // 0.5 to 9.5 Hz
        kDepthSwitch, // "High" above 0.5: 2 to 1 ms of depth; "Low": 1 to 0.5 ms
        kNumParams
    };

    static constexpr float kInternalRate = 11025.0f;
    static constexpr int kLineLength = 512;
    // Internal samples made in one piece of a host block, at most.
    static constexpr int kInternalPiece = 1024;

    FxSmallCloneChorus();

    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    // count internal samples through the modulated line (count up to
    // kInternalPiece).
    void BBD_process(const float* in, float* out, int count);

    float lfoRateHz() const { return lfo_.getRate(); }
    float depthTargetSeconds() const { return depthTarget_; }
    // Internal samples made since the rate was set.
    int64_t internalSamples() const { return internalCount_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n);

    float depthSwitch_ = 0.7f;
    float wetGain_ = 0.0f;
    float wetGainTarget_ = 1.0f;
    std::array<float, kLineLength> line_ = {};
    LFO lfo_;
    float baseDelay_ = 220.5f; // internal samples, 20 ms
    int write_ = 0;
    float depthSmoothed_ = 0.0f; // seconds
    float depthTarget_ = 0.0f;
    FiltBiquad preLowPass_, preHighPass_, prePeak_;
    FiltBiquad postLowPass_, postHighPass_, postPeak_;

    // The two resamplers as one stream.
    double hostPerInternal_ = 4.0;
    double internalPerHost_ = 0.25;
    int64_t hostCount_ = 0;
    int64_t internalCount_ = 0;
    int hostPiece_ = 4096;      // host samples per piece: kInternalPiece internal ones at most
    float previousHost_ = 0.0f; // pre-filtered host sample before the current one
    static constexpr int kHistory = 8;
    std::array<float, kInternalPiece> internalIn_ = {};
    std::array<float, kInternalPiece> sweep_ = {}; // the oscillator's values
    // The last kHistory internal outputs of the pieces before, then the piece's.
    std::array<float, kHistory + kInternalPiece> internalOut_ = {};
    std::vector<float> pre_; // the block after the pre-filters
    std::vector<float> wet_; // the block back at the host rate
};

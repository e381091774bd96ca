#pragma once

#include "Common/MonoFrame.h"

#include <array>
#include <atomic>

// The rhythmic pattern of the Rhythmic wave: 16 segments over a pattern of
// four wave periods, times in 32nds of the pattern. Per segment its end, its
// length, and the gain it starts at and glides toward.
extern const std::array<int, 16> Kodiak_boundris_Tab;
extern const std::array<int, 16> Kodiak_segment_Tab;
extern const std::array<float, 16> Kodiak_env_start_Tab;
extern const std::array<float, 16> Kodiak_env_target_Tab;

// A tremolo pedal: the signal's gain moves between a low bound (0.4) and a
// high bound (1.2 for Sine and Square, 1.7 for Rhythmic and Ramp) in one of
// four shapes, free-running or locked to the tempo, with a rhythmic division,
// a depth and an output level. The page reads the present position of the
// wave as realtime item 0. Mono.
class FxJHSKodiak : public MonoFrame {
public:
    enum Param {
        kLevel,    // 2x below 0.5, then up to +12 dB at 1; silent below 0.001
        kRate,     // free: 0.6 to 30 Hz over two piecewise-linear maps; synced: bpm / 60; times the division
        kDivision, // up to 0.25 Quarter, 0.5 8th, 0.75 Triplet, above 16th
        kDepth,    // 0..1
        kWave,     // up to 0.25 Sine, 0.5 Rhythmic, 0.75 Square, above Ramp
        kSync,     // on from 0.5
        kNumParams
    };
    enum Wave { kSine, kRhythmic, kSquare, kRamp };
    enum Division { kQuarter, kEighth, kTriplet, kSixteenth };

    FxJHSKodiak();

    using FxFrame::getParameterText;
    // The rate, division, wave and sync read as what is in use.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    // Item 0: one float, 1 at the quietest point of the wave, 0 at the loudest.
    int realtimeDataSize(int dataId) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;


private:
    void applyParameter(int index, float value) override;
    void applyRate();
    // The wave's value for this sample before smoothing, for every wave but
    // Sine; advances the counter.
    float nextRawModulation(float rateHz);
    // Sine: the rate's glide over a chunk and the sine of each sample (the
    // wave before stepping); advances the counter.
    void sineChunk(float* rates, float* sines, int n);
    float rhythmicModulation(float rateHz);
    void processBlock(const float* in, float* out, int n) override;

    int wave_ = kSine;
    int division_ = kEighth;
    float levelSmoothed_ = 0.0f, levelTarget_ = 1.0f;
    float depthSmoothed_ = 0.0f, depthTarget_ = 0.65f;
    float modulationSmoothed_ = 0.0f;
    float modulationRaw_ = 0.0f;
    float smoothingCoefficient_ = 1.0f; // 1 ms
    float low_ = 0.4f;
    float high_ = 1.7f;
    int counter_ = 0;
    float rateSmoothed_ = 0.0f, rateTarget_ = 0.0f;
    int segment_ = 0, step_ = 0;
    float squareState_ = 0.0f;
    float squareStep_ = 1.0f / 512.0f;
    bool sync_ = false;
    // Written once per block by the audio thread, read by the page's thread.
    std::atomic<float> realtimeValue_{0.0f};
};

#pragma once

#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/dynamics/PeakDetector.h"
#include "Modulation/ChorusSide.h"

#include <array>
#include <atomic>
#include <vector>

// Three-voice chorus: a left voice on the left input, a right voice on the
// right input and a centre voice on their average, each a cosine-swept delay
// around 5 ms (up to 4 ms either way) darkened by a one-pole low-pass at
// 2500 Hz, added to the dry signal. "Stereo" keeps the side voices on their
// own sides, "Mono" puts all three on both outputs. Two peak followers on
// the outputs are the effect's meters. One instance takes both channels.
class fxTriChorus : public FxFrame {
public:
    enum Param {
        kOutputMode,  // above 0.5 "Mono", otherwise "Stereo" (the mix switches at 0.5 already)
        kDepthLeft,   // v x 4 ms
        kDepthCentre, // v x 4 ms
        kDepthRight,  // v x 4 ms
        kRateLeft,    // 9.92 P(k(v)) + 0.08 Hz: 0.08 to 9.99 Hz, 3.02 Hz at 0.7
        kRateCentre,
        kRateRight,
        kWetLevel, // gliding 1 % per sample
        kNumParams
    };
    enum Voice { kLeft, kCentre, kRight, kNumVoices };

    fxTriChorus();

    void reset() override;
    void onSampleRateChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    using FxFrame::process;
    void process(const ProcessParam& param) override;
    // Items 0 and 1: the left and right output peak in dB, -20 .. +6, one float.
    int realtimeDataSize(int dataId) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;

    // Rate in Hz for a rate knob value.
    static float rateLawHz(float value);

    const ChorusSide& voice(int v) const { return voices_[static_cast<size_t>(v)]; }
    float centreDelaySamples() const { return centreDelay_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(float** in, float** out, int n, int channels);

    std::array<ChorusSide, kNumVoices> voices_;
    std::array<FiltOnePole, kNumVoices> lowPasses_;
    std::array<std::vector<float>, kNumVoices> wet_;
    std::vector<float> centreIn_;
    float centreDelay_ = 220.5f;
    float wetLevel_ = 0.0f;
    float wetTarget_ = 0.0f;
    bool monoMix_ = false;
    std::array<PeakDetector, 2> followers_;
    // The followers' peaks as of the last block, for readers on other threads.
    std::array<std::atomic<float>, 2> publishedPeaks_{};
};

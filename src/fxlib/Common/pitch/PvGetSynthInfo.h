#pragma once

#include "Common/AutoBuffer.h"
#include "Common/pitch/QvFFTWrapper.h"
#include "Common/resamplers/FixedRateBridge.h"
#include "Common/pitch/PvFrameFeed.h"

#include <array>

// Listens to one mono signal and keeps, for the 64 lowest bins of a
// 1024-point Hann spectrum taken every 64 samples at 44.1 kHz, a smoothed
// magnitude and the bin's true (instantaneous) frequency in Hz. Produces no
// audio. Other host rates are resampled to 44.1 kHz by a linear resampler
// that carries its read position from block to block.
//
// Buffers are sized when the analyser is prepared (construction,
// setMaxBlockSize, setSampleRate) for the longest host block it will be
// handed: process() never allocates, and a longer block runs in pieces.
class PvGetSynthInfo {
public:
    static constexpr int N = 1024;
    static constexpr int kHop = 64;
    static constexpr int kBins = N / 2;
    static constexpr int kAnalysedBins = N / 16; // 0 .. 63, up to 2713 Hz
    static constexpr float kCoreRate = 44100.0f;
    static constexpr float kBinHz = kCoreRate / static_cast<float>(N); // 43.07 Hz

    PvGetSynthInfo();
    PvGetSynthInfo(const PvGetSynthInfo&) = delete;
    PvGetSynthInfo& operator=(const PvGetSynthInfo&) = delete;

    // The rate of the samples handed to process(); a rate that is not a
    // finite positive number is ignored. Sizes the buffers (allocates).
    void setSampleRate(float hostRate);
    float getSampleRate() const { return feed_.getSampleRate(); }
    // The longest block process() takes in one piece (default 4096).
    // Allocates: call it when preparing.
    void setMaxBlockSize(int hostSamples);

    // Fractions of the distance covered per hop, rising and falling.
    void setAttack(float attack) { attack_ = attack; }
    float getAttack() const { return attack_; }
    void setDecay(float decay) { decay_ = decay; }
    float getDecay() const { return decay_; }

    // Clears the queue, the frame, the phases, the envelope and the
    // resampler; the true frequencies keep their last values.
    void reset();
    // Analyses n samples at the host rate (out is not touched) and returns
    // how many 44.1 kHz samples that was.
    int process(const float* in, float* out, int n);

    // The first count entries (at most N/2) of the envelope or of the true
    // frequencies; only the first 64 carry analysis results.
    void getBinMagnitude(float* dst, int count) const;
    void getBinTrueFreq(float* dst, int count) const;

    // Phase difference of two hops minus the expected advance, into the true
    // frequency of each analysed bin.
    void phase_locking();
    // Each value mapped to its principal value in [-pi, pi).
    static void mapping_phase(float* values, int count);

    int ringSize() const { return feed_.ringSize(); }

private:
    void hop(const float* frame);

    using Spectrum = std::array<float, kBins>;

    PvFrameFeed<N, kHop> feed_;
    QvFFTWrapper fft_;

    std::array<Spectrum, 2> phases_{};
    int selector_ = 0;
    Spectrum magnitude_{};
    Spectrum expected_{};
    float invOmega_ = 0.0f;
    Spectrum trueFreq_{};
    Spectrum envelope_{};
    float attack_ = 1.0f;
    float decay_ = 0.1f;
};

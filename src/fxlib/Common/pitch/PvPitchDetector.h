#pragma once

#include "Common/AutoBuffer.h"
#include "Common/pitch/QvFFTWrapper.h"
#include "Common/resamplers/FixedRateBridge.h"
#include "Common/pitch/PvFrameFeed.h"

#include <array>

// Follows the note played on one mono signal. Every 128 samples at 44.1 kHz
// it takes the autocorrelation of the last 2048 samples (rectangular frame),
// picks the strongest periodicity between lags 32 and 1022 (1378 Hz down to
// 43.2 Hz), snaps it to the nearest note of NoteTable_440 within 50 cents
// and accepts a note once three analyses in a row agree on it. The detected
// frequency changes only on a new attack: while the level is above the
// threshold, the spectral flux above 8 and the autocorrelation peak above
// 0.7. It is therefore always 0 or a frequency of the note table.
//
// Other host rates are resampled to 44.1 kHz by a linear resampler that
// carries its read position from block to block. Buffers are sized when the
// detector is prepared (construction, setMaxBlockSize, setSampleRate), so the
// state survives any change of block length and nothing is allocated in
// detect_process().
class PvPitchDetector {
public:
    static constexpr int N = 2048;
    static constexpr int kHop = 128;
    static constexpr int kBins = N / 2;
    static constexpr int kHistory = 3;
    static constexpr int kFirstLag = 32;
    static constexpr int kLastLag = N / 2 - 2;
    static constexpr float kCoreRate = 44100.0f;

    PvPitchDetector();
    PvPitchDetector(const PvPitchDetector&) = delete;
    PvPitchDetector& operator=(const PvPitchDetector&) = delete;

    // Level threshold (1 - s) 3 + 0.5: 3.5 at 0 down to 0.5 at 1.
    void setSensitivity(float s);
    float levelThreshold() const { return levelThreshold_; }
    // The rate of the samples handed to detect_process(); a rate that is not
    // a finite positive number is ignored. Sizes the buffers (allocates).
    void setSampleRate(float hostRate);
    float getSampleRate() const { return feed_.getSampleRate(); }
    // The longest block detect_process() takes in one piece (default 4096).
    // Allocates: call it when preparing.
    void setMaxBlockSize(int hostSamples);

    // Clears the queue, the frame, the spectra, the agreement history and the
    // resampler; the detected note, the stable note, the last result and the
    // peak stay, so that a note being held is not dropped.
    void reset();
    // Analyses n samples at the host rate; returns how many 44.1 kHz samples
    // that was.
    int detect_process(const float* in, int n);

    float getDetectedPitchFreq() const { return detected_; }
    void updateTargetFreq(float f) { detected_ = f; }
    static float estimate_cent_diff(float a, float b);

    // Per-hop figures of the last analysis.
    float level() const { return level_; }
    float spectralFlux() const { return flux_; }
    float acfPeak() const { return acfPeak_; }
    float lastResult() const { return lastResult_; }
    float stableFreq() const { return stable_; }
    // The snapped note (or the fallback) the last analysis put in the history.
    float candidate() const { return candidate_; }
    const std::array<float, kHistory>& history() const { return history_; }

private:
    void hop(const float* frame);
    // The stable note after this frame's candidate (the normalised
    // autocorrelation in acf); fallback is the candidate when no note fits.
    float CurrentFreqAnalysis(const float* acf, float fallback, bool periodic);

    using Spectrum = std::array<float, kBins>;

    PvFrameFeed<N, kHop> feed_;
    QvFFTWrapper fft_;

    std::array<Spectrum, 2> magnitudes_{};
    int selector_ = 0;
    std::array<float, N> acf_{};

    float level_ = -100.0f;
    float flux_ = 0.0f;
    float levelThreshold_ = 2.0f;
    float acfPeak_ = 0.0f;
    float lastResult_ = 0.0f;
    std::array<float, kHistory> history_{};
    int slot_ = 0;
    float stable_ = 0.0f;
    float detected_ = 0.0f;
    float candidate_ = 0.0f;
};

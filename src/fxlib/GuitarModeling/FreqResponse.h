#pragma once

#include "Common/pitch/QvFFTWrapper.h"
#include "GuitarModeling/AnalysisFrames.h"

#include <array>

// Measures the spectrum of a mono guitar signal at a fixed analysis rate of
// 44.1 kHz (other host rates are resampled first): Hann-windowed frames of
// 4096 samples every 2048, the largest magnitude each bin reached (maximum
// response), the lowest 25-frame average each bin showed (noise floor, 1.0
// until 25 frames were seen), and the longest silent and sounding runs.
// Magnitudes are unscaled DFT magnitudes |X[k]| of bins 0 .. 2047, bin k at
// k * 44100 / 4096 Hz. Runs on the audio thread: every buffer is sized by the
// constructor, setSampleRate and setMaxBlockSize.
class FreqResponse {
public:
    static constexpr int kFrameLength = 4096;
    static constexpr int kKeptLength = 2048;
    static constexpr int kHop = 2048;
    static constexpr int kBins = 2048;
    static constexpr int kRingLength = 2 * kFrameLength;
    static constexpr int kHistoryFrames = 25;
    static constexpr int kSilenceBins = 1024; // 0 Hz to just under 11025 Hz
    static constexpr float kSilenceThreshold = 30.0f;
    static constexpr float kAnalysisRate = 44100.0f;

    FreqResponse();

    // Host rate in Hz (44100 until set). Sizes the resampler's output for
    // blocks up to the prepared maximum at this rate.
    void setSampleRate(float rateHz);
    float getSampleRate() const { return hostRate; }
    // The longest block analyze() is given without allocating; longer blocks
    // run in pieces of this length.
    void setMaxBlockSize(int samples);

    // Starts a new measurement: everything cleared, noise floor 1.0.
    void reset();
    void resetFreqResponse() { reset(); }

    // A block of mono samples at the host rate.
    void analyze(const float* samples, int count);
    // A block already at the analysis rate.
    void core_process(const float* samples, int count);

    // The first min(2048, count) bins; a count of 0 or less copies nothing.
    void getMaxFreqResponse(float* dst, int count) const;
    void getNoiseFloorFreqResponse(float* dst, int count) const;
    // Longest silent / sounding run so far, in seconds.
    float getMaxSilenceTime() const { return maxSilenceTime; }
    float getMaxNonSilenceTime() const { return maxNonSilenceTime; }

private:
    void analyzeBlock(const float* samples, int count);
    void analyzeFrame(const float* frame);
    void reserveResampled();

    static_assert(kKeptLength + kHop == kFrameLength);
    AnalysisFrames<kFrameLength, kHop, kRingLength> frames;
    AnalysisRateFront rateFront;
    int maxBlock;

    QvFFTWrapper fft;
    std::array<float, kBins> magnitude{};
    std::array<float, kBins> maxResponse{};
    std::array<std::array<float, kBins>, kHistoryFrames> history{};
    std::array<float, kBins> noiseFloor{};
    std::array<float, kBins> average{}; // work area of the 25-frame average
    bool historyFull = false;
    int historyIndex = 0;

    float hostRate = 44100.0f;
    float analysisRate = kAnalysisRate;

    int silentFrames = 0;
    int soundingFrames = 0;
    float maxNonSilenceTime = 0.0f;
    float maxSilenceTime = 0.0f;
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/pitch/QvFFTWrapper.h"
#include "Common/filters/ProcessFIR.h"
#include "GuitarModeling/AnalysisFrames.h"

#include <array>

// Watches the guitar input before a measurement, at an analysis rate of
// 5512.5 Hz (the host-rate input anti-alias filtered, high-passed at 100 Hz
// and resampled down). Detection mode waits for six picked notes in a row,
// each close enough to the one before, and reports success two seconds
// later, or a failure with its reason; level-check mode only classifies how
// loud the player plays and counts notes. Notes are onsets of the spectral
// flux of 512-point frames every 256 samples, counted while a rising
// envelope has armed the detector. Runs on the audio thread: every buffer is
// sized by the constructor, setSampleRate and setMaxBlockSize.
class GuitarModelingInputDetect {
public:
    enum Status { waiting = 0, counting = 1, holdingSuccess = 2, succeeded = 3, failed = 4 };
    enum Reason { noReason = 0, playerStopped = 1, pausedTooLong = 2 };
    // getPreviewStatus(): 0 nothing above the noise, 1 too quiet, 2 good, 3 too loud.
    enum LevelClass { noSignal = 0, tooQuiet = 1, good = 2, tooLoud = 3 };

    static constexpr float kAnalysisRate = 5512.5f;
    static constexpr int kFrameLength = 512;
    static constexpr int kKeptLength = 256;
    static constexpr int kHop = 256;
    static constexpr int kBins = 256;
    static constexpr int kRingLength = 1024;
    static constexpr int kHistoryLength = 500;
    static constexpr int kLookBack = 200;     // 36.3 ms
    static constexpr int kQuietRunLimit = 2756; // 0.5 s
    static constexpr int kClosenessFrames = 51; // 2.37 s
    static constexpr int kSuccessHold = 11025;  // 2 s
    static constexpr int kFrameWrap = 32768;

    GuitarModelingInputDetect();

    // Host rate in Hz: designs the filters and sizes the buffers for it.
    void setSampleRate(float rateHz);
    float getSampleRate() const { return hostRate; }
    // The longest block analyze() is given without allocating; longer blocks
    // run in pieces of this length.
    void setMaxBlockSize(int samples);

    // Starts a new check; the level class and the mode stay.
    void reset();
    // One mono block at the host rate.
    void analyze(const float* samples, int count);
    // 1 level check, 0 detection; other values are ignored.
    void setLevelCheckMode(int mode);

    int getInputStatus() const { return inputStatus; }
    int getInputNoteCnt() const { return noteCount; }
    int getPreviewStatus() const { return levelClass; }
    // Read-and-clear: 0 when none is set, else the reason, reported as 2
    // once four or more notes were counted.
    int getInputDetectionFailedReason();
    float getCurrentEnv() const { return peakEnvelope; }

    // Analysis-rate blocks of the two modes.
    void core_process(const float* samples, int count);
    void preview_process(const float* samples, int count);

private:
    void analyzeBlock(const float* samples, int count);
    // The per-sample envelopes, rise test, noise tracker and quiet run.
    void followEnvelopes(const float* samples, int count);
    void fail(int why);
    void countBlock(int count, int period);
    void analyzeFrame(const float* frame);
    void onset(int gap);
    int classifyLevel() const;
    void reserveBuffers();

    static_assert(kKeptLength + kHop == kFrameLength);
    AnalysisFrames<kFrameLength, kHop, kRingLength> frames;
    AnalysisRateFront rateFront;

    int frameNumber = 0;

    QvFFTWrapper fft;
    std::array<float, kBins> magnitude{};
    std::array<float, kBins> previousMagnitude{};

    float hostRate = 44100.0f;
    float analysisRate = kAnalysisRate;

    AutoBuffer work; // the filtered host-rate block
    int maxBlock;
    FiltBiquad highPass;
    ProcessFIR antiAlias;

    float attackTime = 0.05f;
    float attackCoefficient = 0.0f;
    float releaseTime = 0.1f;
    float releaseCoefficient = 0.0f;
    float inputGain = 11.50773f;

    float envelope = 0.0f;
    float fastEnvelope = 0.0f;

    std::array<float, kHistoryLength> envelopeHistory{};
    int historyLength = kHistoryLength;
    int historyIndex = 0;
    int lookBack = kLookBack;

    float riseRatioThreshold = 4.0f;
    bool armed = false;

    float fluxThreshold = 8.0f;
    int noteCount = 0;

    int quietRun = 0;
    int quietRunLimit = kQuietRunLimit;

    float noiseTracker = 0.01f;
    int lastOnsetFrame = -10;

    int inputStatus = waiting;
    int failedReason = noReason;
    int successCountdown = 0;

    float peakEnvelope = 0.0f;
    int blockSampleCount = 0;
    int levelClass = noSignal;
    bool levelCheckMode = false;
};

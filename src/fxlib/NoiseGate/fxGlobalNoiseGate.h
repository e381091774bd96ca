#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"

#include <array>
#include <atomic>
#include <cstdint>

// The noise gate of the top-level chain: three bands (split at 1230 Hz and
// 7350 Hz) each gated with its own attack, release and soft expansion below
// the threshold, joined into one broadband gain on the hum-cut input. Learns
// its threshold from half a second of the player's noise floor.
//
// The application writes and reads parameters 0 and 11 from its own threads
// without the effect's lock: the stored values are atomics, a learning start
// or stop is a request the audio thread takes up at its next block, and the
// threshold is read from the store at the start of every block.
class fxGlobalNoiseGate : public FxFrame {
public:
    enum Param {
        kThreshold,      // 0..1: 96 v - 96 dB (also stored as kThresholdDb)
        kThresholdDb,    // written in dB; (v + 96) / 96 is stored as kThreshold
        kLowAttack,      // corner 100 v + 50 Hz
        kMidAttack,      // 200 v + 100 Hz
        kHighAttack,     // 400 v + 200 Hz
        kLowRelease,     // 20 v + 0.53 Hz
        kMidRelease,     // 30 v + 0.53 Hz
        kHighRelease,    // 60 v + 0.53 Hz
        kOffset,         // lower threshold 60 v dB below the threshold
        kExpansion,      // exponent 3 v + 1
        kVarianceScalar, // 10 v
        kLearning,       // above 0.5: learn; reads 0.0 once learning has ended
        kAttackDetect,   // above 0.5: a jump of the block RMS ends learning
        kNumParams
    };
    // Band records, in this order.
    enum Band { kHigh, kMid, kLow, kNumBands };

    struct BandGate {
        float upper = 0.01f;
        float attack = 0.5f;
        float gain = 0.0f;
        float release = 0.5f;
        float attackTime = 0.0f, releaseTime = 0.0f; // seconds, for the texts
        float lower = 0.0001f;
        float exponent = 1.5f;
    };

    fxGlobalNoiseGate();
    // The threshold pair reads within its range, the learning switch what
    // the audio thread left of the last write.
    float getParameter(int index) override;
    using FxFrame::getParameterText;
    // Stored values read through their laws; a value's text is the plain
    // knob's.
    std::wstring getParameterText(int index) override;
    void onSampleRateChanged() override;
    // Clears the filters' histories, so a gate switched back on starts from
    // silence; band gains, the fade and the learning carry on.
    void reset() override;
    void process(const ProcessParam& param) override;

    // Band levels in, weights out (high, mid, low); returns the deviation of
    // the weights from an even third each.
    static float calculateEnergyDistribution(float low, float mid, float high, float& wLow, float& wMid,
                                             float& wHigh);
    // The blocks a learning takes at this rate and block length.
    static int learningBlocks(float rate, int blockLength);

    const BandGate& band(Band b) const { return bands_[b]; }
    bool learning() const { return learning_; }
    float fadeGain() const { return fadeGain_; }

private:
    void applyParameter(int index, float value) override;
    // On the audio thread: a learning start or stop written since the last
    // block, and the threshold as stored now.
    void takeRequests();
    void updateBandThresholds();
    void endLearning();
    // Writes the threshold (0..1 scale) from the audio thread.
    void storeThreshold(float value);
    void applyTimes(int index, float value);
    void block(const float* in, float* out, int n);

    // Parameter 11 travels with a write count, so that the audio thread can
    // tell a new write from its own clearing of the value.
    static std::uint64_t packLearning(std::uint32_t count, float value);
    static float learningValue(std::uint64_t word);

    std::atomic<std::uint64_t> learningWord_{0};
    std::uint32_t learningSeen_ = 0;

    float threshold_ = 0.0f; // U, linear
    float offset_ = 0.0056234f, exponent_ = 1.5f, variance_ = 0.0f;
    std::array<BandGate, kNumBands> bands_{};

    // The hum cut and the shelf pair at 7350 Hz and 1230 Hz (which serves
    // both the band split and the output bands).
    FiltBiquad humCut_, detectHigh_, detectMid_;
    AutoBuffer x_, highBand_, midBand_, lowBand_, d_, e_;

    bool learning_ = false;
    bool attackDetect_ = false;
    float previousRms_ = 0.0f;
    float rmsTotal_ = 0.0f;
    int learned_ = 0;
    float fadeGain_ = 1.0f, fadeTarget_ = 1.0f, fadeCoefficient_ = 0.0f;
};

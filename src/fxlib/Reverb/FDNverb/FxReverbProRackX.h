#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Reverb/ReverbCore/EarlyReflection.h"
#include "Reverb/ReverbCore/LateFieldFDN.h"
#include "Reverb/ReverbCore/PreDelay.h"
#include "Common/StereoFrame.h"

#include <array>
#include <atomic>
#include <vector>

// A studio rack reverb ("ReverbProRack") with eight algorithms: an input low
// cut, early reflections that reach the output only through the late
// network, the late network with its shelves, gain and two-band EQ, a
// pre-delay per channel and a right channel a little later than the left,
// then width, balance and a wet/dry mix. Stereo in one instance; mono blocks
// skip width, balance and the right channel's path. Offers its output level
// (a 50 ms peak in dB) to the page. Reset leaves the network ringing.
class FxReverbProRackX : public StereoFrame {
public:
    enum Param {
        kAlgorithm,     // k = int(10 v), 0 .. 7
        kLowCut,        // input low shelves 16 v - 16 dB at 120 Hz
        kPreDelay,      // 100 v ms on both pre-delays
        kEarlyLevel,    // 18 v - 9 dB
        kEarlyTone,     // early peaks +7.5 dB at 750 v + 250 Hz
        kLateLevel,     // 48 r - 24 dB with r = 0.5 v
        kDecay,         // network decay within the algorithm's range
        kHighDecay,     // network high decay within the algorithm's range
        kWidth,         // side +12 v dB, mid -12 v dB
        kBalance,       // the far side down to -12 dB
        kEq1Frequency,  // 1980 v + 20 Hz
        kEq1Gain,       // 24 v - 12 dB
        kEq2Frequency,  // 4000 v + 4000 Hz
        kEq2Gain,       // 24 v - 12 dB
        kMix,           // wet share
        kNumParams
    };
    enum RealtimeItem { kOutputLevel }; // one float, dB within -20 .. 3

    static constexpr int kAlgorithms = 8;
    static constexpr int kOffsetRing = 44100;

    FxReverbProRackX();

    void reset() override;
    void onSampleRateChanged() override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    static const wchar_t* algorithmName(int k);
    int algorithm() const { return algorithm_; }
    float earlyGain() const { return earlyGain_; }
    float earlySend() const { return earlySend_; }
    float lateGain() const { return lateGain_; }
    float sideGain() const { return sideGain_; }
    float midGain() const { return midGain_; }
    float leftGain() const { return leftGain_; }
    float rightGain() const { return rightGain_; }
    int rightOffset() const { return offset_; }
    float decayArgument() const { return decayArgument_; }
    float highDecayArgument() const { return highDecayArgument_; }
    const LateFieldFDN& network() const { return network_; }
    const PreDelay& preDelay(int side) const { return preDelay_[static_cast<size_t>(side)]; }
    const EarlyReflection& earlyReflection() const { return early_; }
    float meterLevelDb() const { return level_.load(std::memory_order_relaxed); }

private:
    void applyParameter(int index, float value) override;
    void loadAlgorithm(int k);
    void designEq1();
    void designEq2();
    void block(float** in, float** out, int channels, int n) override;

    std::array<FiltBiquad, 2> lowCut_, earlyShelf_, earlyPeak_, lateLow_, lateHigh_, eq1_, eq2_;
    EarlyReflection early_;
    LateFieldFDN network_;
    std::array<PreDelay, 2> preDelay_;
    AutoBuffer dryLeft_, dryRight_, workLeft_, workRight_, earlyLeft_, earlyRight_;

    std::vector<float> offsetRing_;
    int offsetWrite_ = 0, offsetRead_ = 0, offset_ = 0;

    int algorithm_ = 0;
    float earlyGain_ = 1.0f, earlySend_ = 0.0f, lateGain_ = 1.0f;
    float range5Min_ = 0.0f, range5Max_ = 0.5f;
    float range6Min_ = 0.0f, range6Max_ = 1.0f, range7Min_ = 0.0f, range7Max_ = 1.0f;
    float decayArgument_ = 0.0f, highDecayArgument_ = 0.0f;
    float mix_ = 0.0f, sideGain_ = 1.0f, midGain_ = 1.0f, leftGain_ = 1.0f, rightGain_ = 1.0f;

    int meterCount_ = 0;
    float meterPeak_ = 0.0f;
    std::atomic<float> level_{0.0f};
};

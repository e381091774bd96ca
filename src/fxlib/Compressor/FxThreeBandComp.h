#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Compressor/LiveCompressor.h"

#include <array>
#include <vector>

// Three-band compressor: two low-pass crossovers split the signal by
// subtraction (the bands sum back to the input), each band runs through its
// own compressor (knee 0.5), and the sum through a gliding output level.
// Realtime data 0..2: each band's gain reduction in dB, -20..0.
class fxThreeBandComp : public FxFrame {
public:
    enum Param {
        kLowThreshold = 0, // per band: threshold, ratio, attack, release, make-up
        kCrossLow = 5,     // 60 + 1140 v Hz
        kMidThreshold = 6,
        kCrossHigh = 11, // 1200 + 4800 v Hz
        kHighThreshold = 12,
        kOutput = 17, // 20 v - 10 dB
        kNumParams
    };
    // Offsets from a band's threshold index.
    enum BandParam { kThreshold, kRatio, kAttack, kRelease, kMakeUp };

    fxThreeBandComp();
    // An index outside the count has no stored text.
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    const LIVE::compressor& band(int i) const { return bands_[static_cast<size_t>(i)]; }

private:
    void applyParameter(int index, float value) override;
    void block(const float* x, float* y, int n);

    float output_ = 1.0f, smoothedOutput_ = 0.0f;
    std::array<LIVE::compressor, 3> bands_;
    FiltBiquad crossLow_, crossHigh_;
    std::vector<float> low_, mid_, high_;
};

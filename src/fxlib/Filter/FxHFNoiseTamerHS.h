#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Filter/HFNoiseTamer.h"

// Hiss tamer on a high shelf whose cut glides from the maximum reduction
// (quiet) to 0 dB (at or above the threshold).
class FxHFNoiseTamerHS : public HFNoiseTamer<FxHFNoiseTamerHS, 8> {
public:
    // 0 threshold, 1 attack, 2 release (HFNoiseTamer), then:
    static constexpr int kGamma = 3;        // curve exponent 0.9 v + 0.1
    static constexpr int kShelfFreq = 4;    // 2000 * 10^v Hz
    static constexpr int kQ = 5;            // shelf argument 3.9 v + 0.1 (slope Q / 4)
    static constexpr int kMaxReduction = 6; // -60 v dB
    // 7: smoothing corner (HFNoiseTamer)

    FxHFNoiseTamerHS();

    float shelfGainDb() const { return gain_; }

private:
    friend class HFNoiseTamer<FxHFNoiseTamerHS, 8>;
    void applyOwn(int index, float v);
    std::wstring ownText(int index, float v);
    void restart(bool rateChanged);
    void designChunk(const float* envelope, hisstamer::ChunkDesigns& designs, int m);
    FiltBiquad& section() { return shelf_; }

    float gamma_ = 1.0f, shelfHz_ = 9000.0f, q_ = 4.0f, maxReduction_ = -60.0f;
    FiltBiquad shelf_;
    float gain_ = 0.0f;
};

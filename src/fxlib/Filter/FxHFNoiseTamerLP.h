#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Filter/HFNoiseTamer.h"

// Hiss tamer on a cookbook low-pass whose corner glides from the base cutoff
// (quiet) to fully open (at or above the threshold).
class FxHFNoiseTamerLP : public HFNoiseTamer<FxHFNoiseTamerLP, 7> {
public:
    // 0 threshold, 1 attack, 2 release (HFNoiseTamer), then:
    static constexpr int kGamma = 3;      // curve exponent 0.9 v + 0.1
    static constexpr int kBaseCutoff = 4; // 2000 * 24^v Hz
    static constexpr int kQ = 5;          // 3.9 v + 0.1
    // 6: smoothing corner (HFNoiseTamer)

    FxHFNoiseTamerLP();

    float cutoffHz() const { return fc_; }
    float baseCutoffHz() const { return base_; }

private:
    friend class HFNoiseTamer<FxHFNoiseTamerLP, 7>;
    void applyOwn(int index, float v);
    std::wstring ownText(int index, float v);
    void restart(bool rateChanged);
    void designChunk(const float* envelope, hisstamer::ChunkDesigns& designs, int m);
    FiltBiquad& section() { return filter_; }

    float gamma_ = 1.0f, q_ = 0.7f, base_ = 2000.0f, open_ = 24.0f;
    FiltBiquad filter_;
    float fc_ = 2000.0f;
};

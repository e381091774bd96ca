#pragma once

#include "Filter/HFNoiseTamer.h"

// Hiss tamer on a state-variable low-pass whose corner glides from the base
// cutoff (quiet) to fully open (at or above the threshold). One of the
// classic amp head's blocks.
class FxHFNoiseTamerSVF : public HFNoiseTamer<FxHFNoiseTamerSVF, 7> {
public:
    // 0 threshold, 1 attack, 2 release (HFNoiseTamer), then:
    static constexpr int kGamma = 3;      // curve exponent 0.9 v + 0.1
    static constexpr int kBaseCutoff = 4; // 2000 * 10^v Hz
    static constexpr int kQ = 5;          // 3.9 v + 0.1
    // 6: smoothing corner (HFNoiseTamer)

    FxHFNoiseTamerSVF();

    float cutoffHz() const { return fc_; }
    float baseCutoffHz() const { return base_; }

private:
    friend class HFNoiseTamer<FxHFNoiseTamerSVF, 7>;
    void applyOwn(int index, float v);
    std::wstring ownText(int index, float v);
    void restart(bool rateChanged);
    void design(float hz);
    void processChunk(const float* x, const float* envelope, float* y, int m);

    float gamma_ = 1.0f, q_ = 0.7f, base_ = 2000.0f, open_ = 24.0f;
    float cachedRate_ = 44100.0f;
    float g_ = 0.0f, k_ = 1.0f, a_ = 1.0f;
    float s1_ = 0.0f, s2_ = 0.0f;
    float fc_ = 2000.0f;
    bool designed_ = false; // g, k, a hold the design of fc_
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Filter/HFNoiseTamer.h"

#include <array>

// Hiss tamer on a Linkwitz-Riley band split: the band above the crossover is
// scaled between a floor (quiet) and 1 (at or above the threshold).
class FxHFNoiseTamerSplit : public HFNoiseTamer<FxHFNoiseTamerSplit, 7> {
public:
    // 0 threshold, 1 attack, 2 release (HFNoiseTamer), then:
    static constexpr int kCrossover = 3;      // 2000 * 10^v Hz
    static constexpr int kRatio = 4;          // expansion exponent 9 v + 1
    static constexpr int kMaxAttenuation = 5; // -60 v dB
    // 6: smoothing corner (HFNoiseTamer)

    FxHFNoiseTamerSplit();

    float highBandGain() const { return gain_; }
    float floorGain() const { return floor_; }

private:
    friend class HFNoiseTamer<FxHFNoiseTamerSplit, 7>;
    void applyOwn(int index, float v);
    std::wstring ownText(int index, float v);
    void restart(bool rateChanged);
    float sample(float x, float r);

    float crossoverHz_ = 5000.0f, ratio_ = 8.0f, floor_ = 0.001f;
    // Low-pass, low-pass, high-pass, high-pass.
    std::array<FiltBiquad, 4> sections_;
    float gain_ = 1.0f;
};

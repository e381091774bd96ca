#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/StereoFrame.h"
#include "Modulation/ChorusSide.h"

#include <array>
#include <vector>

// Studio-rack stereo chorus: two independent sides A (first channel) and B
// (second), each a chorus side of one to four voices with its own rate (in
// Hz or a tempo note), depth, wave, base delay, low cut, high cut and pan; a
// link makes the sides follow each other's rate, depth and tempo lock; a
// common width and mix. One instance takes both channels.
class FxStereoChorusRack : public StereoFrame {
public:
    enum Param {
        kRateA,    // 0.08 to 9.988 Hz, or a tempo note when synced
        kDepthA,   // excursion 0 to 2 ms
        kWaveA,    // 0 Sin, 0.001 Tri, 0.002 SawUp, 0.003 SawDown
        kVoicesA,  // 1 to 4 in quarters (0, 0.33, 0.66, 1)
        kDelayA,   // base delay 1 to 20 ms
        kLowCutA,  // high-pass 20 to 500 Hz, Q 2
        kHighCutA, // low-pass 1 to 18 kHz, Q 2
        kRateB,
        kDepthB,
        kWaveB,
        kVoicesB,
        kDelayB,
        kLowCutB,
        kHighCutB,
        kWidth, // 0.5 leaves the wet pair as it is
        kMix,   // wet share
        kPanA,  // 0 first output, 1 second output
        kPanB,
        kSyncA, // rate A on tempo notes at 0.5 and above
        kSyncB,
        kLink, // sides linked above 0.5
        kNumParams
    };

    FxStereoChorusRack();

    // The stored rate, wave, voices, width and mix read what is in use; the
    // stored switches read NaN as ON, their value texts as OFF.
    std::wstring getParameterText(int index) override;
    // A rate reads as a tempo note while its side is synced.
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;

    // Free rate in Hz for a rate value.
    static float freeRateHz(float value);

    const ChorusSide& side(int s) const { return sides_[s == 0 ? 0 : 1]; }
    float mixSmoothed() const { return mixSmoothed_; }

private:
    void applyParameter(int index, float value) override;
    // Side 0 is A, 1 is B; the first parameter index of a side.
    static int first(int side) { return side == 0 ? kRateA : kRateB; }
    void applyRate(int side);
    void applySide(int side, int role, float x);
    // Sets the other side's parameter to x when linked, once.
    void copyToOtherSide(int index, float x);
    bool synced(int side) const;
    void block(float** in, float** out, int channels, int n) override;

    std::array<FiltBiquad, 2> lowCut_, highCut_;
    std::array<ChorusSide, 2> sides_;
    std::array<float, 2> pans_ = {0.0f, 1.0f};
    float width_ = 0.2f;
    float mixTarget_ = 1.0f;
    float mixSmoothed_ = 0.0f;
    // False while a linked change is being copied to the other side.
    bool propagate_ = false;
    std::array<std::vector<float>, 2> wet_;
};

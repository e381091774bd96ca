#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"

#include <array>

// Stereo passive program EQ with separate boost and attenuation controls.
// Each channel: low boost and low attenuation shelves at one selectable
// frequency, a high boost peak with bandwidth and selectable frequency, a
// high attenuation shelf at its own selectable frequency. The link switch
// copies the left channel to the right and then mirrors every change of one
// side to the other. One instance takes both channels; not flat at its
// defaults.
class fxManleyPultecEQ : public FxFrame {
public:
    // Left channel 0..7, link 8, right channel 9..16 (left index + 9).
    enum Param {
        kLowBoost = 0,      // shelf of 16 v dB at the low frequency, quality 1
        kLowFreq = 1,       // choice of 5: 20, 30, 60, 90, 120 Hz
        kLowAtten = 2,      // shelf of -20 v dB at the low frequency, quality 0.7
        kHighWidth = 3,     // b: the high boost's gain times 0.5 b + 0.5, its q 0.7 b + 0.3
        kHighBoost = 4,     // peak of (0.5 b + 0.5) 20 v dB at the high boost frequency
        kHighBoostFreq = 5, // choice of 11: 1 to 16 kHz
        kHighAtten = 6,     // high shelf of -21 v dB at the high attenuation frequency
        kHighAttenFreq = 7, // choice of 5: 4, 8, 12, 16, 20 kHz
        kLink = 8,          // above 0.5: the right channel follows the left
        kRightOffset = 9,
        kNumParams = 17
    };
    // A channel's filters, in chain order.
    enum Filter { kLowBoostShelf, kLowAttenShelf, kHighBoostPeak, kHighAttenShelf, kNumFilters };

    fxManleyPultecEQ();
    // Stores and applies the value, then, while the channels are linked,
    // the right channel follows the left (and a change of either side is
    // mirrored to the other).
    void setParameter(int index, float value) override;
    void capability(DravikLib::FxCapability& cap) override;
    void onSampleRateChanged() override;
    // Forgets the filters' memory, so the effect switched back on starts
    // from silence.
    void reset() override;
    void process(const ProcessParam& param) override;

    // The frequency a choice value selects (index / 1000, nearest choice).
    static float lowHz(float value);
    static float highBoostHz(float value);
    static float highAttenHz(float value);
    const FiltBiquad& filter(int channel, Filter f) const { return filters_[channel][f]; }

private:
    void applyParameter(int index, float value) override;
    void designHighBoost(int channel);

    std::array<std::array<FiltBiquad, kNumFilters>, 2> filters_;
    // Stops a mirrored change from mirroring back.
    bool mirrorGuard_ = true;
};

#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Filter/EQDesign.h"

#include <array>

// Ten-band graphic EQ of +-15 dB: eight band-passes an octave apart (60 Hz to
// 8 kHz) added to the dry signal in parallel, each weighted by its gain less
// one, then a 30 Hz low shelf and a 16 kHz high shelf in series, a switchable
// low cut (10 to 500 Hz), a switchable high cut (5 kHz to half the rate) and
// an output level of +-12 dB. Transparent at its defaults from the first
// sample. The input is left unchanged.
class FxEQ10Mod : public FxFrame {
public:
    enum Param {
        kLowShelf = 0,    // 30 v - 15 dB at 30 Hz
        kFirstBand = 1,   // 1..8: 30 v - 15 dB at 60, 120, 250, 500, 1000, 2000, 4000, 8000 Hz
        kHighShelf = 9,   // 30 v - 15 dB at 16 kHz
        kLevel = 10,      // 24 v - 12 dB
        kLowCut = 11,     // 0: off; above: 10 to 500 Hz
        kHighCut = 12,    // 1: off; below: 5 kHz up toward half the rate
        kNumParams
    };
    static constexpr int kNumBands = 8;

    FxEQ10Mod();
    using FxFrame::getParameterText;
    // The high cut's text follows the rate as well as the value.
    std::wstring getParameterText(int index, float value) override;
    void onSampleRateChanged() override;
    // Forgets the filters' memory; the level carries on.
    void reset() override;
    void process(float** in, float** out, int numSamples) override;

    static float lowCutHz(float value);
    static float highCutHz(float value, float rate);
    // Band k's weight in the parallel sum, 10^(g / 20) - 1.
    float weight(int band) const { return weights_[static_cast<size_t>(band)]; }
    bool lowCutOn() const { return lowCutOn_; }
    bool highCutOn() const { return highCutOn_; }
    const FiltBiquad& filter(int index) const;
    float smoothedLevel() const { return level_.current(); }

private:
    void applyParameter(int index, float value) override;

    FiltBiquad lowShelf_, highShelf_, lowCut_, highCut_;
    std::array<FiltBiquad, kNumBands> bands_;
    std::array<float, kNumBands> weights_{};
    bool lowCutOn_ = false, highCutOn_ = false;
    LevelGlide level_{1.0f};
};

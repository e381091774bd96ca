#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Modulation/ChorusSide.h"

#include <array>
#include <vector>

// Bass chorus: the wet path is high-passed so the lowest notes stay out of
// the modulation, then four voices at 3, 5, 10 and 30 ms swept by one
// cosine; the wet sum is added to the untouched dry signal through two gain
// controls in series. Mono.
class FxBassChorus : public FxFrame {
public:
    enum Param {
        kGainOne, // first wet gain
        kGainTwo, // second wet gain
        kLowCut,  // high-pass 22 to 502 Hz on the wet path (reads 20 to 500 Hz)
        kRate,    // 0.08 to 9.988 Hz
        kDepth,   // excursion 0 to 2 ms
        kNumParams
    };

    FxBassChorus();

    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    static float rateLawHz(float value);
    static float lowCutHz(float value);

    const ChorusSide& voices() const { return side_; }
    float gainOneTarget() const { return gainOneTarget_; }
    float gainTwoTarget() const { return gainTwoTarget_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n);

    FiltBiquad lowCut_;
    ChorusSide side_;
    float gainOne_ = 0.0f, gainTwo_ = 0.0f;
    float gainOneTarget_ = 0.0f, gainTwoTarget_ = 0.0f;
    std::vector<float> wet_;
    std::vector<float> filtered_;
};

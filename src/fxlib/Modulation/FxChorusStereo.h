#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/StereoFrame.h"
#include "Modulation/ChorusSide.h"

#include <array>
#include <vector>

// Two-voice stereo chorus: each side has its own line and cosine oscillator
// (the right one at a tenth of the left rate), voices at 22/24 ms (left) and
// 12/14 ms (right), a treble shelf and a bass peak on its wet signal; the
// wet pair is widened by fixed mid/side gains, placed by the spread and mixed
// half and half with the dry signal. One instance takes both channels.
class FxChorusStereo : public StereoFrame {
public:
    enum Param {
        kTreble, // high shelf at 3 kHz, 24 v - 12 dB
        kBass,   // peak at 100 Hz, Q 1, 24 v - 12 dB
        kDepth,  // excursion 0 to 2 ms
        kSpread, // pans 0.5 +/- 0.5 v of the left and right wet signals
        kRate,   // left 0.5 to 9.2687 Hz; the right runs at a tenth
        kNumParams
    };

    FxChorusStereo();

    void reset() override;
    void onSampleRateChanged() override;

    // Left rate in Hz for a rate value.
    static float rateLawHz(float value);

    const ChorusSide& side(int s) const { return sides_[s == 0 ? 0 : 1]; }
    float pan(int s) const { return pans_[s == 0 ? 0 : 1]; }

private:
    void applyParameter(int index, float value) override;
    void block(float** in, float** out, int channels, int n) override;

    float mix_ = 0.5f;
    std::array<ChorusSide, 2> sides_;
    FiltBiquad trebleL_, bassL_, trebleR_, bassR_;
    std::array<std::vector<float>, 2> wet_;
    float sideGain_ = 1.737801f; // width 0.4: +4.8 dB
    float midGain_ = 0.5754399f; // and -4.8 dB
    std::array<float, 2> pans_ = {0.6f, 0.4f};
};

#pragma once

#include "Common/AutoBuffer.h"
#include "Common/StereoFrame.h"
#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/pitch/PvPitchShiftUp.h"

#include <array>

// Drop-tuning and octave pedal: lowers the signal by 1 to 7 semitones or an
// octave and adds a voice an octave above and one an octave below the
// dropped pitch, with levels per side, a stereo spread and a mix. Stereo in
// one instance; a mono block feeds both sides from channel 0 and writes
// channel 0 only. With the drop off the direct signal stays at full level
// and the mix only adds the octave voices. The direct signal is not delayed
// to the shifters' latency.
class fxDropPitchShifter : public StereoFrame {
public:
    enum Param {
        kUpLevelLeft,    // linear gain
        kDownLevelLeft,  // linear gain
        kUpLevelRight,   // linear gain
        kDownLevelRight, // linear gain
        kDrop,           // steps: "DROP OFF", "DROP 1" .. "DROP 7", "DROP OCT" (bounds 0.0005 .. 0.0075)
        kMix,            // wet share
        kSpread,         // s = 0.5 + 0.5 v: each side's own voices get 2 s, the other side's 2 (1 - s)
        kNumParams
    };

    fxDropPitchShifter();

    void reset() override;
    void onSampleRateChanged() override;

    // The drop in semitones: 0, -1 .. -7 or -12.
    float dropSemitones() const { return drop_; }
    const PvPitchShiftUp& upShifter(int side) const { return up_[static_cast<size_t>(side)]; }
    const PvPitchShiftDn& downShifter(int side) const { return down_[static_cast<size_t>(side)]; }
    const PvPitchShiftDn& dropShifter(int side) const { return dropShifters_[static_cast<size_t>(side)]; }

private:
    void applyParameter(int index, float value) override;
    void block(float** in, float** out, int channels, int n) override;
    bool dropSelected() const { return drop_ < -0.5f; }

    AutoBuffer directLeft_, directRight_;
    AutoBuffer upLeft_, downLeft_, upRight_, downRight_;
    AutoBuffer dropLeft_, dropRight_;
    AutoBuffer wetLeft_, wetRight_;
    float mix_ = 0.7f;
    float upLevelLeft_ = 0.89f, downLevelLeft_ = 0.6f, upLevelRight_ = 0.89f, downLevelRight_ = 0.6f;
    float spread_ = 0.75f;
    float drop_ = 0.0f;
    std::array<PvPitchShiftDn, 2> down_;
    std::array<PvPitchShiftDn, 2> dropShifters_;
    std::array<PvPitchShiftUp, 2> up_;
};

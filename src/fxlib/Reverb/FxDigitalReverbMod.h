#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/StereoFrame.h"
#include "Reverb/revmodel.h"

#include <array>
#include <vector>

// A digital room / chamber / hall / plate reverb ("DigitalReverb"): each type
// presets the room-size range, levels, damping and tone shelves of one
// Freeverb network, with a recirculating six-tap early-reflection line in
// front. The dry signal passes at unity; the reflections and the tail are
// shaped by a low-pass tone control and a block-smoothed mix level. Stereo in
// one instance; a mono block runs the left network and writes out[0] only.
class FxDigitalReverbMod : public StereoFrame {
public:
    enum Param {
        kMix,        // mix level target; sets kEarlyLevel by the type's rule
        kTone,       // tone low-passes at 500 + 7500 x Hz
        kRoomSize,   // room-size argument min + (max - min) x of the type
        kType,       // truncation of 10 x: 3 ROOM, 4 CHAMBER, 5 HALL, 6 PLATE
        kEarlyLevel, // early-reflection level target
        kReverbLevel, // reverb level target
        kDamping,    // comb damping coefficient
        kReverbWet,  // network wet 3 x
        kNumParams
    };

    static constexpr int kRingLength = 2048;
    static constexpr int kTaps = 6;

    FxDigitalReverbMod();

    void reset() override;
    void onSampleRateChanged() override;

    int typeNumber() const { return type_; }
    float roomSizeMin() const { return roomMin_; }
    float roomSizeMax() const { return roomMax_; }
    float toneHz() const { return toneHz_; }
    int tapDelay(int k) const { return taps_[static_cast<size_t>(k)]; }
    int ringLength() const { return static_cast<int>(ring_.size()); }
    float mixLevel() const { return mix_; }
    float earlyLevel() const { return early_; }
    float reverbLevel() const { return reverb_; }
    const revmodel& network() const { return network_; }

private:
    void applyParameter(int index, float value) override;
    void block(float** in, float** out, int channels, int n) override;
    void selectType(int type);
    float earlyLevelRule(float x) const;

    FiltBiquad earlyShelf_;
    std::array<FiltBiquad, 2> toneShelf_, toneLowPass_;
    revmodel network_;
    std::vector<float> ring_;
    int write_ = 0;
    std::array<int, kTaps> taps_{};
    AutoBuffer earlySum_, reverbLeft_, reverbRight_, mixLeft_, mixRight_;
    float mixTarget_ = 0.0f, mix_ = 0.0f;
    float earlyTarget_ = 0.0f, early_ = 0.0f;
    float reverbTarget_ = 0.0f, reverb_ = 0.0f;
    float toneHz_ = 5000.0f;
    int type_ = 0;
    float roomMin_ = 0.0f, roomMax_ = 0.0f;
};

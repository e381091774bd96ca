#pragma once

#include "Vantor/src/poweramp/dsp/PowerTube.h"

#include <string_view>

namespace qv::vantor::poweramp::presets {

// One post-EQ filter: 0 high-pass, 1 low-pass, 2 low shelf, 3 high shelf,
// 4 peaking, 5 notch, 6 bypass (the other fields unused); any other type
// is a peaking filter.
struct FilterDef {
    enum Type : int { HighPass = 0, LowPass, LowShelf, HighShelf, Peak, Notch, Bypass };
    int type;
    float fc; // Hz
    float Q;
    float gain; // dB
};

struct PostEQConfig {
    FilterDef filters[4]; // applied in this order
};

// The whole voicing of the Vantor power amp.
struct PowerampPreset {
    const char* id; // lower case, ends in "-poweramp"
    const char* displayName;
    int type; // qv::vantor::dsp::PowerTubeType
    float preGain;  // linear
    float postGain; // linear
    float bias;     // handed to the tube, which does not use it
    float lowCutFc;  // Hz, output transformer; no stage filters with it
    float highCutFc; // Hz
    PostEQConfig postEQ;
    float attack_ms; // sag envelope follower
    float release_ms;
    float depth_dB; // gain reduction at a full-scale output envelope
    float floor;    // limits the reduction to (1 - floor) x depth_dB
    float bloomWet;
    float bloomShelfGain_dB;
    float bloomThumpGain_dB;
    float bloomDipGain_dB;
    float envSlowRelease_ms;
    int thumpSemitone;
    int bloomMode; // 1 single-band, 0 split-band
    const float* firData; // bloom kernel taps, or null
    int length;           // only 256 with taps present loads them
    bool reservedFlag;
};

extern const PowerampPreset kEVH5150III_Poweramp;
extern const PowerampPreset kMesaDualRectifier_Poweramp;
extern const PowerampPreset kDiezelVH4_Poweramp;
extern const PowerampPreset kHKSwitchBlade_Poweramp;
extern const PowerampPreset kMesaMarkIV_Poweramp;
extern const PowerampPreset kOrangeRockerverb100MKII_Poweramp;
extern const PowerampPreset kPRSArchon100_Poweramp;
extern const PowerampPreset kSoldanoSLO100_Poweramp;
extern const PowerampPreset kOrra_Poweramp;

} // namespace qv::vantor::poweramp::presets

namespace qv::vantor::poweramp {

// The record whose id equals id ignoring letter case; the EVH 5150 III
// record for an empty or unknown id. Never null.
const presets::PowerampPreset* findPreset(std::string_view id);
const presets::PowerampPreset* getDefaultPreset();

} // namespace qv::vantor::poweramp

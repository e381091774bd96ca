#pragma once

#include "Vantor/src/preamp/dsp/gainknob/GainKnobProcessor.h"

#include <string_view>

namespace qv::vantor::presets {

// One tube stage of a preset. bias is carried but the preamp sets every
// stage's static bias to 0; the fuzz fields apply to FUZZ_CORE stages only.
struct StageDef {
    int type; // qv::vantor::dsp::TubeType
    float preGain;  // linear
    float postGain; // linear
    float bias;
    float biasShiftMax; // bias shift at full grid envelope
    float fuzzCeiling;
    int fuzzMode;
    float fuzzKnee;
};

// One fixed equaliser section. Order 1 asks for a first-order low-pass or
// high-pass (Q and gain unused); with any other kind it gives a
// second-order section at Q 0.707 and 0 dB.
struct FilterDef {
    enum Type : int { HighPass = 0, LowPass, LowShelf, HighShelf, Peak, Notch, Bypass };
    int type;
    int order;
    float fc; // Hz
    float Q;
    float gain; // dB
};

// The whole voicing of the Vantor preamp.
struct PreampPreset {
    const char* id;
    const char* displayName;
    const char* gainKnobCurveId; // used only without gainKnobTable
    const dsp::GainKnobTable* gainKnobTable;
    StageDef stage1;
    StageDef stage2;
    StageDef stage3;
    FilterDef stage1Pre[2];  // host rate, before stage 1
    FilterDef stage1Post[2]; // 2x, after stage 1
    FilterDef stage2Pre[2];  // 4x, before stage 2
    FilterDef stage2Post[3]; // 4x, after stage 2
    FilterDef stage3Pre[2];  // 8x, before stage 3
    FilterDef postEQ[3];     // host rate, after the downsampling
    float sagDepth_dB;
    float sagAttack_ms;
    float sagRelease_ms;
    float gridAttack_ms;
    float gridRelease_ms;
    float fcLP_idle; // Miller low-pass after stage 2, at rest and at full sag
    float fcLP_max;
    float fcLP_idle_early; // early Miller low-pass after stage 1
    float fcLP_max_early;
    float fcHP_idle; // grid high-pass before stage 2, at rest and at full grid envelope
    float fcHP_max;
    bool millerLP_dyn;
    bool earlyMiller_dyn;
    bool gridHP_dyn;
    float expanderThresh_dB;
    float expanderRatio;
    float expanderAttack_ms;
    float expanderRelease_ms;
    bool reservedFlag;
};

extern const PreampPreset kEVH5150III;
extern const PreampPreset kMesaDualRectifier;
extern const PreampPreset kSoldanoSLO100;
extern const PreampPreset kMesaMarkIV;
extern const PreampPreset kOrangeRockerverb100MKII;
extern const PreampPreset kPRSArchon100;
extern const PreampPreset kDiezelVH4;
extern const PreampPreset kOrra;
extern const PreampPreset kHKSwitchBlade;

} // namespace qv::vantor::presets

namespace qv::vantor {

// The record whose id equals id ignoring letter case; the default record
// for an empty or unknown id. Never null.
const presets::PreampPreset* findPreset(std::string_view id);
// "evh_5150iii".
const presets::PreampPreset* getDefaultPreset();

} // namespace qv::vantor

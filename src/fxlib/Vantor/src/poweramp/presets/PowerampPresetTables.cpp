// The nine compiled-in voicings of the Vantor power amp. Gains are decibel
// figures stored as factors: -3 dB is 0.70794576, +1 dB 1.1220185, +5 dB
// 1.7782794, +6 dB 1.9952624. Bypassed post-EQ filters may carry values;
// they have no effect.
#include "Vantor/src/poweramp/presets/PowerampPresets.h"

#include "Vantor/src/common/dsp/BloomFirTables.h"

namespace qv::vantor::poweramp::presets {

const PowerampPreset kEVH5150III_Poweramp = {
    "evh5150iii-poweramp",
    "EVH 5150 III Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    0.70794576f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    16.0f, 18000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2800.0f, 0.8f, -1.5f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    1.0f, 50.0f, 3.0f, 0.3f, // sag attack, release, depth, floor
    0.65f, 14.0f, 8.0f, -4.0f, 600.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kEVHFIR.data(), 256, false,
};

const PowerampPreset kMesaDualRectifier_Poweramp = {
    "mesa_dual_rectifier-poweramp",
    "Mesa Dual Rectifier Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    0.70794576f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    60.0f, 18000.0f, // transformer cuts
    {{{FilterDef::Bypass, 150.0f, 0.7f, 3.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    1.0f, 50.0f, 3.0f, 0.3f, // sag attack, release, depth, floor
    0.65f, 10.0f, 8.0f, -4.0f, 900.0f, -2, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kRECTFIR.data(), 256, false,
};

const PowerampPreset kDiezelVH4_Poweramp = {
    "diezel_vh4-poweramp",
    "Diezel VH4 Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    1.1220185f, 1.7782794f, 0.0f, // pre-gain, post-gain, bias
    20.0f, 15000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 950.0f, 1.5f, -2.7f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    1.0f, 50.0f, 3.0f, 0.3f, // sag attack, release, depth, floor
    0.7f, 8.5f, 4.5f, -2.5f, 500.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kEVHFIR.data(), 256, false,
};

const PowerampPreset kHKSwitchBlade_Poweramp = {
    "hk_switch_blade-poweramp",
    "H&K Switch-Blade Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    1.0f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    60.0f, 9000.0f, // transformer cuts
    {{{FilterDef::LowShelf, 300.0f, 1.0f, 1.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    2.5f, 50.0f, 2.0f, 0.5f, // sag attack, release, depth, floor
    0.55f, 3.0f, 3.0f, -4.0f, 300.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kRECTFIR.data(), 256, false,
};

const PowerampPreset kMesaMarkIV_Poweramp = {
    "mesa_mark_iv-poweramp",
    "Mesa Mark IV Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    1.0f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    60.0f, 9000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.75f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    2.5f, 50.0f, 2.0f, 0.5f, // sag attack, release, depth, floor
    0.5f, 4.0f, 4.0f, -4.0f, 400.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kRECTFIR.data(), 256, false,
};

const PowerampPreset kOrangeRockerverb100MKII_Poweramp = {
    "orange_rockerverb_100_mkii-poweramp",
    "Orange Rockerverb 100 MKII Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPullEL34),
    0.70794576f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    45.0f, 15000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 2800.0f, 0.8f, 2.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    1.0f, 50.0f, 3.0f, 0.3f, // sag attack, release, depth, floor
    0.7f, 9.0f, 8.0f, -3.0f, 420.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kEVHFIR.data(), 256, false,
};

const PowerampPreset kPRSArchon100_Poweramp = {
    "prs_archon_100-poweramp",
    "PRS Archon 100 Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    1.0f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    60.0f, 9000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    2.5f, 50.0f, 2.0f, 0.5f, // sag attack, release, depth, floor
    0.6f, 8.0f, 6.0f, -4.0f, 300.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kRECTFIR.data(), 256, false,
};

const PowerampPreset kSoldanoSLO100_Poweramp = {
    "soldano_slo_100-poweramp",
    "Soldano SLO-100 Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    1.1220185f, 1.7782794f, 0.0f, // pre-gain, post-gain, bias
    20.0f, 15000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 2800.0f, 0.8f, 1.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    1.0f, 50.0f, 3.0f, 0.3f, // sag attack, release, depth, floor
    0.7f, 8.5f, 6.5f, 0.0f, 500.0f, 0, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kEVHFIR.data(), 256, false,
};

const PowerampPreset kOrra_Poweramp = {
    "orra-poweramp",
    "Orra Power Amp",
    static_cast<int>(dsp::PowerTubeType::PushPull6L6),
    0.70794576f, 1.9952624f, 0.0f, // pre-gain, post-gain, bias
    16.0f, 18000.0f, // transformer cuts
    {{{FilterDef::Bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 2800.0f, 0.8f, 2.0f}, {FilterDef::HighShelf, 4500.0f, 0.65f, 2.5f}, {FilterDef::Bypass, 0.0f, 0.0f, 0.0f}}},
    1.0f, 92.0f, 3.5f, 0.3f, // sag attack, release, depth, floor
    0.7f, 10.0f, 8.0f, -4.0f, 900.0f, -3, // bloom wet, shelf, thump, dip, slow release, thump semitone
    1, dsp::fir::kEVHFIR.data(), 256, false,
};

} // namespace qv::vantor::poweramp::presets

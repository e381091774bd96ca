// The nine compiled-in voicings of the Vantor preamp. Stage 1 is a soft
// triode, stage 2 the fuzz core in its driven vintage mode, stage 3 the
// asymmetric cascade. Gains are decibel figures stored as factors
// (1.99526 is +6 dB, 44.6684 is +33 dB, 0.177828 is -15 dB).
#include "Vantor/src/preamp/presets/PreampPresets.h"

#include "Vantor/src/preamp/dsp/TubeStage.h"

namespace qv::vantor::presets {

const PreampPreset kEVH5150III = {
    "evh_5150iii",
    "EVH 5150 III",
    "EVH5150III",
    &dsp::EVH_5150III_gainKnobTable,
    {dsp::TRIODE_SOFT, 1.99526f, 1.0f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 44.6684f, 0.794328f, 0.0f, 0.0f, 0.65f, dsp::VintageDriveIn, 0.03f},
    {dsp::TRIODE_CASCADE_ASYM, 31.6228f, 0.177828f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 80.0f, 0.7f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 120.0f, 0.7f, 0.0f}, {FilterDef::LowPass, 1, 6500.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 350.0f, 0.6f, 4.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Pre
    {{FilterDef::HighPass, 1, 80.0f, 0.7f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::HighShelf, 2, 1200.0f, 0.7f, -3.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // postEQ
    3.0f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    4000.0f, 8000.0f, 4000.0f, 8000.0f, 50.0f, 80.0f, // Miller, early Miller and grid corners
    true, true, false, // Miller, early Miller, grid high-pass on
    -72.0f, 2.5f, 0.3f, 90.0f, // expander
    false,
};

const PreampPreset kMesaDualRectifier = {
    "mesa_dual_rectifier",
    "Mesa Dual Rectifier",
    "DualRectifier",
    &dsp::RECTIFIER_gainKnobTable,
    {dsp::TRIODE_SOFT, 3.16228f, 1.0f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 44.6684f, 1.0f, 0.0f, -0.05f, 0.65f, dsp::VintageDriveIn, 0.03f},
    {dsp::TRIODE_CASCADE_ASYM, 31.6228f, 0.177828f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 80.0f, 0.7f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage1Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 375.0f, 0.6f, 6.0f}, {FilterDef::Peak, 2, 1025.0f, 0.6f, 2.0f}}, // stage2Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::LowPass, 1, 5000.0f, 0.707f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::HighShelf, 2, 1200.0f, 0.7f, -3.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // postEQ
    3.0f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    4000.0f, 8000.0f, 4000.0f, 8000.0f, 50.0f, 80.0f, // Miller, early Miller and grid corners
    true, true, false, // Miller, early Miller, grid high-pass on
    -72.0f, 2.5f, 0.3f, 90.0f, // expander
    false,
};

const PreampPreset kSoldanoSLO100 = {
    "soldano_slo_100",
    "Soldano SLO-100",
    "SLO100",
    &dsp::SLO100_gainKnobTable,
    {dsp::TRIODE_SOFT, 2.66073f, 0.794328f, 0.0f, 0.0f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 31.6228f, 1.12202f, 0.0f, -0.1f, 0.6f, dsp::VintageDriveIn, 0.03f},
    {dsp::TRIODE_CASCADE_ASYM, 28.1838f, 0.398107f, 0.0f, -0.15f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 80.0f, 0.707f, 0.0f}, {FilterDef::HighShelf, 2, 2500.0f, 0.7f, 3.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 120.0f, 0.0f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 650.0f, 0.6f, 4.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Pre
    {{FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}, {FilterDef::Peak, 2, 700.0f, 0.8f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::HighPass, 1, 100.0f, 0.707f, 0.0f}}, // stage3Pre
    {{FilterDef::LowShelf, 1, 120.0f, 0.707f, 0.0f}, {FilterDef::Peak, 2, 800.0f, 1.0f, 0.0f}, {FilterDef::HighShelf, 2, 3500.0f, 0.707f, -2.0f}}, // postEQ
    2.5f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    5000.0f, 6500.0f, 2600.0f, 4500.0f, 40.0f, 80.0f, // Miller, early Miller and grid corners
    true, false, false, // Miller, early Miller, grid high-pass on
    -78.0f, 4.0f, 1.0f, 120.0f, // expander
    false,
};

const PreampPreset kMesaMarkIV = {
    "mesa_mark_iv",
    "Mesa Mark IV",
    "DualRectifier",
    &dsp::RECTIFIER_gainKnobTable,
    {dsp::TRIODE_SOFT, 3.98107f, 1.0f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 56.2341f, 1.0f, 0.0f, 0.0f, 0.6f, dsp::VintageDriveIn, 0.04f},
    {dsp::TRIODE_CASCADE_ASYM, 10.0f, 0.501187f, 0.0f, -0.05f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 82.0f, 0.707f, 0.0f}, {FilterDef::HighShelf, 2, 1200.0f, 0.7f, 3.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 100.0f, 0.707f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 375.0f, 0.6f, 6.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::LowPass, 1, 4500.0f, 0.707f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2, 700.0f, 0.7f, -4.0f}, {FilterDef::HighShelf, 2, 3000.0f, 0.707f, -5.0f}}, // postEQ
    2.5f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    2500.0f, 6000.0f, 2500.0f, 8000.0f, 60.0f, 120.0f, // Miller, early Miller and grid corners
    true, true, false, // Miller, early Miller, grid high-pass on
    -72.0f, 3.5f, 1.0f, 90.0f, // expander
    false,
};

const PreampPreset kOrangeRockerverb100MKII = {
    "orange_rockerverb_100_mkii",
    "Orange Rockerverb 100 MKII",
    "OR30",
    &dsp::OR30_gainKnobTable,
    {dsp::TRIODE_SOFT, 3.98107f, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 39.8107f, 0.794328f, 0.0f, 0.0f, 0.65f, dsp::VintageDriveIn, 0.05f},
    {dsp::TRIODE_CASCADE_ASYM, 31.6228f, 0.251189f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 80.0f, 0.707f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 120.0f, 0.707f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage1Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2, 400.0f, 0.6f, 4.0f}}, // stage2Pre
    {{FilterDef::HighPass, 1, 32.9f, 0.707f, 0.0f}, {FilterDef::LowPass, 1, 7500.0f, 0.707f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2, 430.0f, 1.0f, -6.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // postEQ
    2.5f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    5000.0f, 15000.0f, 5000.0f, 15000.0f, 40.0f, 80.0f, // Miller, early Miller and grid corners
    true, true, true, // Miller, early Miller, grid high-pass on
    -70.0f, 4.0f, 1.0f, 120.0f, // expander
    false,
};

const PreampPreset kPRSArchon100 = {
    "prs_archon_100",
    "PRS Archon 100",
    "DualRectifier",
    &dsp::RECTIFIER_gainKnobTable,
    {dsp::TRIODE_SOFT, 3.16228f, 0.794328f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 44.6684f, 0.794328f, 0.0f, 0.0f, 0.6f, dsp::VintageDriveIn, 0.04f},
    {dsp::TRIODE_CASCADE_ASYM, 10.0f, 0.501187f, 0.0f, -0.05f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 82.0f, 0.707f, 0.0f}, {FilterDef::HighShelf, 2, 1200.0f, 0.7f, 3.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 120.0f, 0.707f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 837.0f, 0.6f, 4.5f}, {FilterDef::Peak, 2, 330.0f, 0.6f, 4.0f}}, // stage2Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::LowPass, 1, 7000.0f, 0.707f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::LowShelf, 2, 300.0f, 0.1f, 2.0f}, {FilterDef::Peak, 2, 450.0f, 0.7f, 2.0f}, {FilterDef::HighShelf, 2, 3000.0f, 0.707f, -1.0f}}, // postEQ
    2.5f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    2500.0f, 6000.0f, 2500.0f, 8000.0f, 60.0f, 120.0f, // Miller, early Miller and grid corners
    true, true, true, // Miller, early Miller, grid high-pass on
    -72.0f, 3.5f, 1.0f, 90.0f, // expander
    false,
};

const PreampPreset kDiezelVH4 = {
    "diezel_vh4",
    "Diezel VH4",
    "VH4",
    &dsp::VH4_gainKnobTable,
    {dsp::TRIODE_SOFT, 1.58489f, 0.794328f, 0.0f, 0.0f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 31.6228f, 1.12202f, 0.0f, -0.1f, 0.6f, dsp::VintageDriveIn, 0.03f},
    {dsp::TRIODE_CASCADE_ASYM, 28.1838f, 0.177828f, 0.0f, -0.15f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 40.0f, 0.707f, 0.0f}, {FilterDef::HighShelf, 2, 2500.0f, 0.7f, 3.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 80.0f, 0.707f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 650.0f, 0.6f, 6.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Pre
    {{FilterDef::LowPass, 1, 7500.0f, 0.707f, 0.0f}, {FilterDef::Peak, 2, 700.0f, 0.8f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::LowShelf, 1, 120.0f, 0.707f, 3.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.7f, 0.0f}, {FilterDef::HighShelf, 2, 3500.0f, 0.707f, 1.0f}}, // postEQ
    2.5f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    5000.0f, 6500.0f, 2600.0f, 4500.0f, 40.0f, 80.0f, // Miller, early Miller and grid corners
    true, true, true, // Miller, early Miller, grid high-pass on
    -78.0f, 4.0f, 1.0f, 120.0f, // expander
    false,
};

const PreampPreset kOrra = {
    "orra",
    "Orra",
    "EVH5150III",
    &dsp::EVH_5150III_gainKnobTable,
    {dsp::TRIODE_SOFT, 3.98107f, 1.0f, 0.0f, -0.15f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 44.6684f, 0.794328f, 0.0f, -0.05f, 0.65f, dsp::VintageDriveIn, 0.03f},
    {dsp::TRIODE_CASCADE_ASYM, 35.4813f, 0.177828f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 100.0f, 0.707f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 120.0f, 0.707f, 0.0f}, {FilterDef::LowPass, 2, 6000.0f, 0.5f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 760.0f, 0.6f, 4.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Pre
    {{FilterDef::HighPass, 1, 100.0f, 0.707f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}, {FilterDef::Peak, 2, 180.0f, 0.8f, -1.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::LowShelf, 2, 110.0f, 0.7f, 1.0f}}, // stage3Pre
    {{FilterDef::LowShelf, 2, 100.0f, 0.7f, 2.8f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::HighShelf, 2, 3000.0f, 0.65f, -1.0f}}, // postEQ
    3.0f, 3.0f, 200.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    3500.0f, 9000.0f, 3000.0f, 9000.0f, 40.0f, 100.0f, // Miller, early Miller and grid corners
    true, true, true, // Miller, early Miller, grid high-pass on
    -72.0f, 2.5f, 1.0f, 90.0f, // expander
    false,
};

const PreampPreset kHKSwitchBlade = {
    "hk_switch_blade",
    "H&K Switch-Blade",
    "DualRectifier",
    &dsp::RECTIFIER_gainKnobTable,
    {dsp::TRIODE_SOFT, 3.16228f, 0.794328f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {dsp::FUZZ_CORE, 56.2341f, 0.794328f, 0.0f, 0.0f, 0.6f, dsp::VintageDriveIn, 0.04f},
    {dsp::TRIODE_CASCADE_ASYM, 12.5893f, 0.501187f, 0.0f, -0.05f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 100.0f, 0.707f, 0.0f}, {FilterDef::HighShelf, 2, 1200.0f, 0.7f, 3.0f}}, // stage1Pre
    {{FilterDef::HighPass, 1, 140.0f, 0.707f, 0.0f}, {FilterDef::LowPass, 1, 6000.0f, 0.707f, 0.0f}}, // stage1Post
    {{FilterDef::Peak, 2, 650.0f, 0.8f, 2.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage2Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::LowPass, 1, 10000.0f, 0.707f, 0.0f}}, // stage2Post
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}}, // stage3Pre
    {{FilterDef::Bypass, 0, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2, 450.0f, 0.7f, 2.0f}, {FilterDef::HighShelf, 2, 2800.0f, 0.707f, -2.0f}}, // postEQ
    2.5f, 1.0f, 150.0f, 0.3f, 3.0f, // sag depth, sag attack and release, grid attack and release
    2500.0f, 6000.0f, 2500.0f, 8000.0f, 40.0f, 80.0f, // Miller, early Miller and grid corners
    true, true, true, // Miller, early Miller, grid high-pass on
    -72.0f, 3.5f, 1.0f, 90.0f, // expander
    false,
};

} // namespace qv::vantor::presets

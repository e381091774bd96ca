// The gain-knob voicing: 11 knob points from 0 to 1. Every registered curve
// uses these same arrays.
#include "Vantor/src/preamp/dsp/gainknob/GainKnobProcessor.h"

namespace qv::vantor::dsp {

namespace {

// The high-pass corner falls from about 233 Hz at knob 0 to 93 Hz near the top, so turning the
// knob up lets more bass through.
constexpr float hp1_freq_EVH_5150III[11] = {232.8839f, 209.5994f, 184.8685f, 163.6174f, 146.5953f, 130.3611f,
                                            116.7751f, 106.0132f, 98.419f,    92.74974f,  93.13969f};
// All zero: the high-pass section takes no gain, but the table still has a slot for this array.
constexpr float hp1_gain_EVH_5150III[11] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr float hp1_q_EVH_5150III[11] = {0.1f,      0.1f,      0.1f,      0.108238f, 0.123566f, 0.137876f,
                                         0.153367f, 0.168315f, 0.180829f, 0.183509f, 0.184087f};
// The centre drops from 1978 Hz at knob 0.8 to 300 Hz at 0.9. The gain changes sign between those
// two points and stays within 0.7 dB of zero at both.
constexpr float pk1_freq_EVH_5150III[11] = {782.5712f, 756.41f,   703.5367f, 653.173f, 923.3232f, 899.0301f,
                                            1029.549f, 1308.718f, 1978.025f, 300.0f,   300.0136f};
constexpr float pk1_gain_EVH_5150III[11] = {5.673729f,  4.433005f,  2.970638f,  1.318038f,  -0.270221f, -1.339789f,
                                            -1.747693f, -1.436281f, -0.690864f, 0.297451f, 0.254507f};
constexpr float pk1_q_EVH_5150III[11] = {0.339792f, 0.361204f, 0.369994f, 0.334935f, 0.722174f, 0.526307f,
                                         0.479344f, 0.406614f, 0.31464f,  0.21169f,  0.239364f};
// Most of the level change lies in the first step, from -30.9 dB at knob 0 to -3.0 dB at 0.1. The
// peak is at 0.9, not at 1.
constexpr float extra_gain_EVH_5150III[11] = {-30.883224f, -2.997197f, 2.824898f, 5.792181f,  7.629599f, 8.84341f,
                                              9.668998f,   10.203513f, 10.50043f, 10.51151f, 10.311172f};

// Filled by position, so the order must follow GainKnobTable. The arrays are held as bare
// pointers, so the 11 must be kept equal to their lengths by hand. Section 3 is None and its
// arrays are null, so they must not be read.
constexpr GainKnobTable kSharedTable = {
    11,
    HighPass, Peaking, None,
    hp1_freq_EVH_5150III, hp1_gain_EVH_5150III, hp1_q_EVH_5150III,
    pk1_freq_EVH_5150III, pk1_gain_EVH_5150III, pk1_q_EVH_5150III,
    nullptr, nullptr, nullptr,
    extra_gain_EVH_5150III,
};

} // namespace

// Each table is a separate object with its own address but points at the same arrays, so editing
// one array changes every curve.
const GainKnobTable EVH_5150III_gainKnobTable = kSharedTable;
const GainKnobTable RECTIFIER_gainKnobTable = kSharedTable;
const GainKnobTable SLO100_gainKnobTable = kSharedTable;
const GainKnobTable VH4_gainKnobTable = kSharedTable;
const GainKnobTable OR30_gainKnobTable = kSharedTable;

// Ten ids share five tables. The size must match the declaration in the header.
const std::array<GainKnobRegistryEntry, 10> gainKnobRegistry = {{
    {"evh_5150iii", &EVH_5150III_gainKnobTable},
    {"mesa_dual_rectifier", &RECTIFIER_gainKnobTable},
    {"soldano_slo_100", &SLO100_gainKnobTable},
    {"diezel_vh4", &VH4_gainKnobTable},
    {"orange_rockerverb_30", &OR30_gainKnobTable},
    {"hk_switch_blade", &VH4_gainKnobTable},
    {"mesa_mark_iv", &RECTIFIER_gainKnobTable},
    {"orange_rockerverb_100_mkii", &OR30_gainKnobTable},
    {"prs_archon_100", &EVH_5150III_gainKnobTable},
    {"orra", &SLO100_gainKnobTable},
}};

} // namespace qv::vantor::dsp

/*
 * Pins the built-in preset records to their figures: identity, stage gains and bias shifts,
 * dynamics, and a selection of filter slots. The tests read records either by name or through
 * findPreset, which returns a pointer to the shared record and falls back to the default for an
 * unknown id. Nothing is processed here, so a failure means that a figure or the lookup has
 * changed, not the sound code. Figures are compared exactly, because both sides are written as the
 * same decimal constants.
 */
#include "Vantor/src/preamp/dsp/TubeStage.h"
#include "Vantor/src/preamp/presets/PreampPresets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qv::vantor;
using presets::FilterDef;
using presets::PreampPreset;

TEST(VantorPreampPresets, LookupIgnoresCaseAndFallsBackToTheDefault)
{
    struct Row {
        const char* id;
        const PreampPreset* expected;
    };
    // An id has to match in full apart from case: a mere beginning such as "evh" or a trailing
    // space, as in "orra ", falls through to the default. Trimming or prefix matching would change
    // these results.
    const Row rows[] = {
        {"evh_5150iii", &presets::kEVH5150III},   {"EVH_5150III", &presets::kEVH5150III},
        {"DIEZEL_VH4", &presets::kDiezelVH4},     {"Orange_Rockerverb_100_MkII", &presets::kOrangeRockerverb100MKII},
        {"orra", &presets::kOrra},                {"hk_switch_blade", &presets::kHKSwitchBlade},
        {"", &presets::kEVH5150III},              {"evh", &presets::kEVH5150III},
        {"orra ", &presets::kEVH5150III},         {"universal", &presets::kEVH5150III},
    };
    for (const Row& r : rows)
        EXPECT_EQ(findPreset(r.id), r.expected) << '"' << r.id << '"';
    EXPECT_EQ(getDefaultPreset(), findPreset("evh_5150iii"));
}

TEST(VantorPreampPresets, RecordsCarryTheirIdentity)
{
    struct Row {
        const PreampPreset* preset;
        const char *id, *name, *curve;
        const dsp::GainKnobTable* table;
    };
    // The curve name and the table pointer are separate fields and have to be kept in step by
    // hand. Several presets share one table: RECTIFIER_gainKnobTable serves four of these nine
    // records.
    const Row rows[] = {
        {&presets::kEVH5150III, "evh_5150iii", "EVH 5150 III", "EVH5150III", &dsp::EVH_5150III_gainKnobTable},
        {&presets::kMesaDualRectifier, "mesa_dual_rectifier", "Mesa Dual Rectifier", "DualRectifier", &dsp::RECTIFIER_gainKnobTable},
        {&presets::kSoldanoSLO100, "soldano_slo_100", "Soldano SLO-100", "SLO100", &dsp::SLO100_gainKnobTable},
        {&presets::kMesaMarkIV, "mesa_mark_iv", "Mesa Mark IV", "DualRectifier", &dsp::RECTIFIER_gainKnobTable},
        {&presets::kOrangeRockerverb100MKII, "orange_rockerverb_100_mkii", "Orange Rockerverb 100 MKII", "OR30", &dsp::OR30_gainKnobTable},
        {&presets::kPRSArchon100, "prs_archon_100", "PRS Archon 100", "DualRectifier", &dsp::RECTIFIER_gainKnobTable},
        {&presets::kDiezelVH4, "diezel_vh4", "Diezel VH4", "VH4", &dsp::VH4_gainKnobTable},
        {&presets::kOrra, "orra", "Orra", "EVH5150III", &dsp::EVH_5150III_gainKnobTable},
        {&presets::kHKSwitchBlade, "hk_switch_blade", "H&K Switch-Blade", "DualRectifier", &dsp::RECTIFIER_gainKnobTable},
    };
    for (const Row& r : rows) {
        // Wrapped in std::string so that the text is compared; two char pointers would be compared
        // by address.
        EXPECT_EQ(std::string(r.preset->id), r.id);
        EXPECT_EQ(std::string(r.preset->displayName), r.name);
        EXPECT_EQ(std::string(r.preset->gainKnobCurveId), r.curve);
        EXPECT_EQ(r.preset->gainKnobTable, r.table);
        EXPECT_FALSE(r.preset->reservedFlag);
    }
}

TEST(VantorPreampPresets, StagesHoldTheDocumentedFigures)
{
    struct Row {
        const char* id;
        float s1Pre, s1Post, s1Shift, s2Pre, s2Post, s2Shift, s2Ceiling, s2Knee, s3Pre, s3Post, s3Shift;
    };
    // Gains are stored as linear factors of round decibel values: 1.99526 is 6 dB, 44.6684 is 33
    // dB, 0.794328 is -2 dB and 0.177828 is -15 dB. To change one by a decibel, multiply by 1.122
    // and do not add. The shifts are bias offsets reached at full grid envelope, zero or negative
    // in these rows.
    const Row rows[] = {
        {"evh_5150iii", 1.99526f, 1, -0.1f, 44.6684f, 0.794328f, 0, 0.65f, 0.03f, 31.6228f, 0.177828f, -0.1f},
        {"mesa_dual_rectifier", 3.16228f, 1, -0.1f, 44.6684f, 1, -0.05f, 0.65f, 0.03f, 31.6228f, 0.177828f, -0.1f},
        {"soldano_slo_100", 2.66073f, 0.794328f, 0, 31.6228f, 1.12202f, -0.1f, 0.6f, 0.03f, 28.1838f, 0.398107f, -0.15f},
        {"mesa_mark_iv", 3.98107f, 1, -0.1f, 56.2341f, 1, 0, 0.6f, 0.04f, 10, 0.501187f, -0.05f},
        {"orange_rockerverb_100_mkii", 3.98107f, 1, 0, 39.8107f, 0.794328f, 0, 0.65f, 0.05f, 31.6228f, 0.251189f, -0.1f},
        {"prs_archon_100", 3.16228f, 0.794328f, -0.1f, 44.6684f, 0.794328f, 0, 0.6f, 0.04f, 10, 0.501187f, -0.05f},
        {"diezel_vh4", 1.58489f, 0.794328f, 0, 31.6228f, 1.12202f, -0.1f, 0.6f, 0.03f, 28.1838f, 0.177828f, -0.15f},
        {"orra", 3.98107f, 1, -0.15f, 44.6684f, 0.794328f, -0.05f, 0.65f, 0.03f, 35.4813f, 0.177828f, -0.1f},
        {"hk_switch_blade", 3.16228f, 0.794328f, -0.1f, 56.2341f, 0.794328f, 0, 0.6f, 0.04f, 12.5893f, 0.501187f, -0.05f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const PreampPreset& p = *findPreset(r.id);
        // Needed because a mistyped id would return the default record, and the row would then be
        // checked against the wrong preset.
        ASSERT_EQ(std::string(p.id), r.id);
        // The nine records share one layout of soft triode, fuzz core and asymmetric cascade; they
        // differ in gains, limits and filters.
        EXPECT_EQ(p.stage1.type, dsp::TRIODE_SOFT);
        EXPECT_EQ(p.stage2.type, dsp::FUZZ_CORE);
        EXPECT_EQ(p.stage3.type, dsp::TRIODE_CASCADE_ASYM);
        EXPECT_EQ(p.stage2.fuzzMode, dsp::VintageDriveIn);
        for (const auto* s : {&p.stage1, &p.stage2, &p.stage3})
            EXPECT_EQ(s->bias, 0.0f);
        EXPECT_EQ(p.stage1.preGain, r.s1Pre);
        EXPECT_EQ(p.stage1.postGain, r.s1Post);
        EXPECT_EQ(p.stage1.biasShiftMax, r.s1Shift);
        EXPECT_EQ(p.stage2.preGain, r.s2Pre);
        EXPECT_EQ(p.stage2.postGain, r.s2Post);
        EXPECT_EQ(p.stage2.biasShiftMax, r.s2Shift);
        EXPECT_EQ(p.stage2.fuzzCeiling, r.s2Ceiling);
        // The record keeps the figure as written. TubeStage::setFuzzKnee holds the knee at 0.05 or
        // more, so 0.03 and 0.04 reach a stage as 0.05 when they go through it.
        EXPECT_EQ(p.stage2.fuzzKnee, r.s2Knee);
        EXPECT_EQ(p.stage3.preGain, r.s3Pre);
        EXPECT_EQ(p.stage3.postGain, r.s3Post);
        EXPECT_EQ(p.stage3.biasShiftMax, r.s3Shift);
    }
}

TEST(VantorPreampPresets, DynamicsHoldTheDocumentedFigures)
{
    struct Row {
        const char* id;
        float sagDepth, sagRelease, lpIdle, lpMax, earlyIdle, earlyMax, hpIdle, hpMax;
        bool miller, early, grid;
        float threshold, ratio, attack, release;
    };
    // Each corner has an idle and a maximum figure, with idle the lower of the two in each row. A
    // range is recorded even where its switch is off: the default has 50 to 80 Hz for a grid
    // high-pass it leaves out, and soldano_slo_100 has 2600 to 4500 Hz for its early low-pass.
    const Row rows[] = {
        {"evh_5150iii", 3, 150, 4000, 8000, 4000, 8000, 50, 80, true, true, false, -72, 2.5f, 0.3f, 90},
        {"mesa_dual_rectifier", 3, 150, 4000, 8000, 4000, 8000, 50, 80, true, true, false, -72, 2.5f, 0.3f, 90},
        {"soldano_slo_100", 2.5f, 150, 5000, 6500, 2600, 4500, 40, 80, true, false, false, -78, 4, 1, 120},
        {"mesa_mark_iv", 2.5f, 150, 2500, 6000, 2500, 8000, 60, 120, true, true, false, -72, 3.5f, 1, 90},
        {"orange_rockerverb_100_mkii", 2.5f, 150, 5000, 15000, 5000, 15000, 40, 80, true, true, true, -70, 4, 1, 120},
        {"prs_archon_100", 2.5f, 150, 2500, 6000, 2500, 8000, 60, 120, true, true, true, -72, 3.5f, 1, 90},
        {"diezel_vh4", 2.5f, 150, 5000, 6500, 2600, 4500, 40, 80, true, true, true, -78, 4, 1, 120},
        {"orra", 3, 200, 3500, 9000, 3000, 9000, 40, 100, true, true, true, -72, 2.5f, 1, 90},
        {"hk_switch_blade", 2.5f, 150, 2500, 6000, 2500, 8000, 40, 80, true, true, true, -72, 3.5f, 1, 90},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const PreampPreset& p = *findPreset(r.id);
        EXPECT_EQ(p.sagDepth_dB, r.sagDepth);
        // The one sag attack that differs is handled here and not by a column: 3 ms for orra, 1 ms
        // for the others. A new preset with another attack needs its own case.
        EXPECT_EQ(p.sagAttack_ms, std::string(r.id) == "orra" ? 3.0f : 1.0f);
        EXPECT_EQ(p.sagRelease_ms, r.sagRelease);
        // The grid envelope times are common to the nine records, a fast rise of 0.3 ms and a
        // release ten times as long.
        EXPECT_EQ(p.gridAttack_ms, 0.3f);
        EXPECT_EQ(p.gridRelease_ms, 3.0f);
        EXPECT_EQ(p.fcLP_idle, r.lpIdle);
        EXPECT_EQ(p.fcLP_max, r.lpMax);
        EXPECT_EQ(p.fcLP_idle_early, r.earlyIdle);
        EXPECT_EQ(p.fcLP_max_early, r.earlyMax);
        EXPECT_EQ(p.fcHP_idle, r.hpIdle);
        EXPECT_EQ(p.fcHP_max, r.hpMax);
        // These switches decide whether a corner follows the playing; they are checked apart from
        // the corners because the figures alone do not show it.
        EXPECT_EQ(p.millerLP_dyn, r.miller);
        EXPECT_EQ(p.earlyMiller_dyn, r.early);
        EXPECT_EQ(p.gridHP_dyn, r.grid);
        EXPECT_EQ(p.expanderThresh_dB, r.threshold);
        EXPECT_EQ(p.expanderRatio, r.ratio);
        EXPECT_EQ(p.expanderAttack_ms, r.attack);
        EXPECT_EQ(p.expanderRelease_ms, r.release);
    }
}

// A sample of the filter-slot table, one documented cell per row.
TEST(VantorPreampPresets, FilterSlotsHoldTheDocumentedSections)
{
    struct Row {
        // A reference into the record, so the checks read the shared data itself; this works
        // because the records outlive the table.
        const FilterDef& slot;
        int type, order;
        float fc, q, gain;
    };
    // In these rows the gain is 0 for high-pass and low-pass slots and carries the boost or cut
    // for shelves and peaks: -3 at 1200 Hz is a cut above that corner. Q is stored for first-order
    // sections too and can be 0, as in the first post-stage slot of kSoldanoSLO100, so it must not
    // be taken as nonzero.
    const Row rows[] = {
        {presets::kEVH5150III.stage1Pre[0], FilterDef::HighPass, 1, 80, 0.7f, 0},
        {presets::kEVH5150III.postEQ[1], FilterDef::HighShelf, 2, 1200, 0.7f, -3},
        {presets::kMesaDualRectifier.stage2Pre[1], FilterDef::Peak, 2, 1025, 0.6f, 2},
        {presets::kSoldanoSLO100.stage1Post[0], FilterDef::HighPass, 1, 120, 0, 0},
        {presets::kSoldanoSLO100.stage3Pre[1], FilterDef::HighPass, 1, 100, 0.707f, 0},
        {presets::kMesaMarkIV.postEQ[2], FilterDef::HighShelf, 2, 3000, 0.707f, -5},
        {presets::kOrangeRockerverb100MKII.stage2Post[0], FilterDef::HighPass, 1, 32.9f, 0.707f, 0},
        {presets::kPRSArchon100.postEQ[0], FilterDef::LowShelf, 2, 300, 0.1f, 2},
        {presets::kDiezelVH4.postEQ[0], FilterDef::LowShelf, 1, 120, 0.707f, 3},
        {presets::kDiezelVH4.postEQ[1], FilterDef::LowPass, 1, 6000, 0.7f, 0},
        {presets::kOrra.stage1Post[1], FilterDef::LowPass, 2, 6000, 0.5f, 0},
        {presets::kOrra.stage2Post[2], FilterDef::Peak, 2, 180, 0.8f, -1},
        {presets::kOrra.stage3Pre[1], FilterDef::LowShelf, 2, 110, 0.7f, 1},
        {presets::kHKSwitchBlade.stage2Post[2], FilterDef::LowPass, 1, 10000, 0.707f, 0},
        {presets::kHKSwitchBlade.stage2Pre[0], FilterDef::Peak, 2, 650, 0.8f, 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.slot.type, r.type);
        EXPECT_EQ(r.slot.order, r.order);
        EXPECT_EQ(r.slot.fc, r.fc);
        EXPECT_EQ(r.slot.Q, r.q);
        EXPECT_EQ(r.slot.gain, r.gain);
    }
    // Slots that are switched off, one from each of four records. Their type alone is compared, so
    // other fields may hold anything. An off slot can come before one in use, so a reader of the
    // arrays must look at each type and not stop at the first Bypass.
    const FilterDef* off[] = {&presets::kEVH5150III.stage3Pre[0], &presets::kOrra.postEQ[1],
                              &presets::kMesaDualRectifier.stage1Post[0], &presets::kOrangeRockerverb100MKII.stage1Post[1]};
    for (const FilterDef* slot : off)
        EXPECT_EQ(slot->type, FilterDef::Bypass);
}

} // namespace

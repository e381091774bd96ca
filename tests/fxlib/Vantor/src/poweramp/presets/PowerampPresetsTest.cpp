/*
 * Checks the built-in power amp records and the lookup that finds them by id. The lookup hands
 * back a pointer to the record itself, so results are compared by address. An unknown id yields
 * the first record instead of null, which means a test has to confirm the id before it trusts the
 * fields. The figures are written out here a second time, so a changed value in a record has to be
 * changed in these tables too.
 */
#include "Vantor/src/common/dsp/BloomFirTables.h"
#include "Vantor/src/poweramp/presets/PowerampPresets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qv::vantor::poweramp;
using presets::FilterDef;
using presets::PowerampPreset;
namespace fir = qv::vantor::dsp::fir;

TEST(VantorPowerampPresets, LookupIgnoresCaseAndFallsBackToTheFirstRecord)
{
    struct Row {
        const char* id;
        const PowerampPreset* expected;
    };
    // Case is ignored, but the id has to be complete: "orra" without its suffix falls back to the
    // first record, as the empty id does.
    const Row rows[] = {
        {"evh5150iii-poweramp", &presets::kEVH5150III_Poweramp},
        {"EVH5150III-POWERAMP", &presets::kEVH5150III_Poweramp},
        {"orra-poweramp", &presets::kOrra_Poweramp},
        {"Mesa_Mark_IV-Poweramp", &presets::kMesaMarkIV_Poweramp},
        {"orra", &presets::kEVH5150III_Poweramp},
        {"", &presets::kEVH5150III_Poweramp},
        {"universal", &presets::kEVH5150III_Poweramp},
    };
    // The quotes around the id keep the row with the empty id recognisable in a failure message.
    for (const Row& r : rows)
        EXPECT_EQ(findPreset(r.id), r.expected) << '"' << r.id << '"';
    EXPECT_EQ(getDefaultPreset(), &presets::kEVH5150III_Poweramp);
}

TEST(VantorPowerampPresets, RecordsHoldTheDocumentedFigures)
{
    struct Row {
        const char *id, *name;
        int type;
        float pre, post, lowCut, highCut, attack, release, depth, floor, wet, shelf, thump, dip, slowRelease;
        int semitone;
        const float* fir;
    };
    // The records hold gains as linear factors: 10^(-3 / 20) = 0.708, and +1, +5 and +6 dB give
    // 1.122, 1.778 and 1.995. The fields are compared exactly, so these constants need full float
    // precision.
    const float m3 = 0.70794576f, p1 = 1.1220185f, p5 = 1.7782794f, p6 = 1.9952624f;
    const Row rows[] = {
        {"evh5150iii-poweramp", "EVH 5150 III Power Amp", 5, m3, p6, 16, 18000, 1, 50, 3, 0.3f, 0.65f, 14, 8, -4, 600, 0, fir::kEVHFIR.data()},
        {"mesa_dual_rectifier-poweramp", "Mesa Dual Rectifier Power Amp", 5, m3, p6, 60, 18000, 1, 50, 3, 0.3f, 0.65f, 10, 8, -4, 900, -2, fir::kRECTFIR.data()},
        {"diezel_vh4-poweramp", "Diezel VH4 Power Amp", 5, p1, p5, 20, 15000, 1, 50, 3, 0.3f, 0.7f, 8.5f, 4.5f, -2.5f, 500, 0, fir::kEVHFIR.data()},
        {"hk_switch_blade-poweramp", "H&K Switch-Blade Power Amp", 5, 1, p6, 60, 9000, 2.5f, 50, 2, 0.5f, 0.55f, 3, 3, -4, 300, 0, fir::kRECTFIR.data()},
        {"mesa_mark_iv-poweramp", "Mesa Mark IV Power Amp", 5, 1, p6, 60, 9000, 2.5f, 50, 2, 0.5f, 0.5f, 4, 4, -4, 400, 0, fir::kRECTFIR.data()},
        {"orange_rockerverb_100_mkii-poweramp", "Orange Rockerverb 100 MKII Power Amp", 6, m3, p6, 45, 15000, 1, 50, 3, 0.3f, 0.7f, 9, 8, -3, 420, 0, fir::kEVHFIR.data()},
        {"prs_archon_100-poweramp", "PRS Archon 100 Power Amp", 5, 1, p6, 60, 9000, 2.5f, 50, 2, 0.5f, 0.6f, 8, 6, -4, 300, 0, fir::kRECTFIR.data()},
        {"soldano_slo_100-poweramp", "Soldano SLO-100 Power Amp", 5, p1, p5, 20, 15000, 1, 50, 3, 0.3f, 0.7f, 8.5f, 6.5f, 0, 500, 0, fir::kEVHFIR.data()},
        {"orra-poweramp", "Orra Power Amp", 5, m3, p6, 16, 18000, 1, 92, 3.5f, 0.3f, 0.7f, 10, 8, -4, 900, -3, fir::kEVHFIR.data()},
    };
    for (const Row& r : rows) {
        // Adds the id to each failure message in this pass; without it a wrong number could not be
        // traced to its record.
        SCOPED_TRACE(r.id);
        const PowerampPreset& p = *findPreset(r.id);
        // This check has to stop the test. A misspelt id would return the first record, and the
        // comparisons below would then run against the wrong one. The conversion to std::string
        // compares the text, not the pointers.
        ASSERT_EQ(std::string(p.id), r.id);
        EXPECT_EQ(std::string(p.displayName), r.name);
        EXPECT_EQ(p.type, r.type);
        EXPECT_EQ(p.preGain, r.pre);
        EXPECT_EQ(p.postGain, r.post);
        EXPECT_EQ(p.bias, 0.0f);
        EXPECT_EQ(p.lowCutFc, r.lowCut);
        EXPECT_EQ(p.highCutFc, r.highCut);
        EXPECT_EQ(p.attack_ms, r.attack);
        EXPECT_EQ(p.release_ms, r.release);
        EXPECT_EQ(p.depth_dB, r.depth);
        EXPECT_EQ(p.floor, r.floor);
        EXPECT_EQ(p.bloomWet, r.wet);
        EXPECT_EQ(p.bloomShelfGain_dB, r.shelf);
        EXPECT_EQ(p.bloomThumpGain_dB, r.thump);
        EXPECT_EQ(p.bloomDipGain_dB, r.dip);
        EXPECT_EQ(p.envSlowRelease_ms, r.slowRelease);
        EXPECT_EQ(p.thumpSemitone, r.semitone);
        // Each listed record selects mode 1, in which Bloomy works as a single band.
        EXPECT_EQ(p.bloomMode, 1);
        // Compares addresses, not taps: the record has to point at the shared table itself, and a
        // copy with equal values would fail.
        EXPECT_EQ(p.firData, r.fir);
        // 256 is also the length Bloomy::loadIR takes as a real kernel; with 255 taps it falls
        // back to the unit impulse.
        EXPECT_EQ(p.length, 256);
        EXPECT_FALSE(p.reservedFlag);
    }
}

TEST(VantorPowerampPresets, PostEqCellsHoldTheDocumentedFilters)
{
    struct Row {
        // A reference, so the row looks at the cell inside the record and not at a copy of it.
        const FilterDef& filter;
        int type;
        float fc, q, gain;
    };
    // A bypassed cell keeps its figures, such as 150 Hz and 3 dB in the second row. They have no
    // effect while the type is Bypass, because configureFilterFromDef then makes the filter pass
    // the signal through, but they are still part of the record and are checked.
    const Row rows[] = {
        {presets::kEVH5150III_Poweramp.postEQ.filters[1], FilterDef::Peak, 2800, 0.8f, -1.5f},
        {presets::kMesaDualRectifier_Poweramp.postEQ.filters[0], FilterDef::Bypass, 150, 0.7f, 3},
        {presets::kDiezelVH4_Poweramp.postEQ.filters[1], FilterDef::Peak, 950, 1.5f, -2.7f},
        {presets::kHKSwitchBlade_Poweramp.postEQ.filters[0], FilterDef::LowShelf, 300, 1, 1},
        {presets::kMesaMarkIV_Poweramp.postEQ.filters[0], FilterDef::Bypass, 0, 0.75f, 0},
        {presets::kOrangeRockerverb100MKII_Poweramp.postEQ.filters[1], FilterDef::Bypass, 2800, 0.8f, 2},
        {presets::kSoldanoSLO100_Poweramp.postEQ.filters[1], FilterDef::Bypass, 2800, 0.8f, 1},
        {presets::kOrra_Poweramp.postEQ.filters[2], FilterDef::HighShelf, 4500, 0.65f, 2.5f},
        {presets::kOrra_Poweramp.postEQ.filters[3], FilterDef::Bypass, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.filter.type, r.type);
        EXPECT_EQ(r.filter.fc, r.fc);
        EXPECT_EQ(r.filter.Q, r.q);
        EXPECT_EQ(r.filter.gain, r.gain);
    }
    // With all of its cells bypassed, this record leaves the post EQ flat.
    for (const FilterDef& f : presets::kPRSArchon100_Poweramp.postEQ.filters)
        EXPECT_EQ(f.type, FilterDef::Bypass);
}

} // namespace

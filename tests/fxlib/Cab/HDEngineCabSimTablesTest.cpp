/*
 * Pins down the cabinet tables: which name and which impulse response each row of the thirteen
 * databases holds. Responses are compared as pointers, so a row must refer to the very table named
 * here, not to a copy with equal contents. Later tests use the same pointers to count the distinct
 * tables, and then read the samples to check the unit impulses, the faded ends and the energy left
 * after 5 ms. The database order in kDatabases is shared by these loops, which find a microphone's
 * tables by index arithmetic.
 */
#include "Cab/HDEngineCabSimTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// The order matters: 0 to 3 are the center responses by microphone, 4 + 2 * mic the difference
// responses, 5 + 2 * mic the cap responses, and 12 the room. Microphone 2, for example, uses
// entries 2, 8 and 9.
const CabDatabaseRow* const kDatabases[13] = {
    s_CabCenterDatabase_O_SM57_44,    s_CabCenterDatabase_O_MD421_44,    s_CabCenterDatabase_O_R_121_44,
    s_CabCenterDatabase_O_C414_44,    s_CabDiffDatabase_O_SM57_44,       s_CabDiffCapDatabase_O_SM57_44,
    s_CabDiffDatabase_O_MD421_44,     s_CabDiffCapDatabase_O_MD421_44,   s_CabDiffDatabase_O_R_121_44,
    s_CabDiffCapDatabase_O_R_121_44,  s_CabDiffDatabase_O_C414_44,       s_CabDiffCapDatabase_O_C414_44,
    s_CabRoomDatabase_O_TLM_107_44,
};

// A row missing from this map is expected to be called "Cab None".
const std::map<int, std::string> kNamedRows = {
    {1, "4x12 VH4"},           {2, "4x12 EVH5150III"},       {5, "4x12 HD_Archon100"},  {6, "4x12 HD_RectMINI"},
    {8, "4x12 ORRA"},          {10, "4x12 HD_SLO100"},       {11, "4x12 HD_Plexi"},     {12, "4x12 MESA"},
    {15, "4X12 ORANGE"},       {18, "2x12 HD_LOFI"},         {21, "2x10 HD_TweedBassman"},
    {34, "1x12 HD_Lonestar"},  {41, "2x10 HD_SVT"},          {44, "1x12 HD_Hammer500"},
    {46, "1x12 HD_AcousticSim"}, {47, "1x12 HD_AcousticFlat"}, {50, "1x12 HD_AcousticAER60"},
    // Rows that hold a cabinet are named after it, never "Cab None".
    {3, "4x12 HD_BGNR_V30"},   {4, "4x10 HD_BMAN_P10Q"},     {7, "1x12 HD_DXVB"},       {9, "2x12 HD_FTWN_D120"},
    {13, "4x12 HD_MRSH_MV30a"}, {14, "2x12 HD_YORK_M65"},     {16, "2x12 HD_VX30_BLU"},  {17, "2x12 HD_MTCH_ESD"},
    {19, "4x12 HD_MRSH_T75"},  {42, "4x10 HD_AMPG_HS"},
};

TEST(HDEngineCabSimTables, RowNamesOfEveryDatabase)
{
    for (int d = 0; d < 13; ++d) {
        for (int row = 0; row < kCabDatabaseRows; ++row) {
            auto found = kNamedRows.find(row);
            std::string expected = found == kNamedRows.end() ? "Cab None" : found->second;
            // Database 12, the room, departs from the shared names in three rows. For rows 21 and
            // 41 its sizes, 4x10 and 8x10, agree with the 410 and 810 in the names of the room
            // responses those rows use.
            if (d == 12 && row == 15)
                expected = "Cab None";
            if (d == 12 && row == 21)
                expected = "4x10 HD_TweedBassman";
            if (d == 12 && row == 41)
                expected = "8x10 HD_SVT";
            EXPECT_EQ(kDatabases[d][row].name, expected) << "database " << d << " row " << row;
        }
    }
}

TEST(HDEngineCabSimTables, RowAssignment)
{
    // Row 2 with the R121, as the example of the row table gives it.
    EXPECT_EQ(s_CabCenterDatabase_O_R_121_44[2].response, HD_Vantor_YA5153_R_121_Center_44);
    EXPECT_EQ(s_CabDiffDatabase_O_R_121_44[2].response, HD_Vantor_YA5153_R_121_Diff_44);
    EXPECT_EQ(s_CabDiffCapDatabase_O_R_121_44[2].response, HD_Vantor_YA5153_R_121_Diff_Cap_44);
    // Row 2 has no room response of its own, so it falls back to the unit impulse, like the other
    // rows left out of the map below.
    EXPECT_EQ(s_CabRoomDatabase_O_TLM_107_44[2].response, HD_BYPASS_Center_44);
    // Rows 10 and 13 share one cabinet.
    EXPECT_EQ(s_CabCenterDatabase_O_C414_44[10].response, HD_MRSH_MV30a_412_C414_Center_44);
    EXPECT_EQ(s_CabCenterDatabase_O_C414_44[13].response, HD_MRSH_MV30a_412_C414_Center_44);
    // Rooms.
    const std::map<int, const float*> rooms = {
        {6, HD_RectMINI_412_C_TLM_107_Room_44},       {11, HD_Plexi_412_C_TLM_107_Room_44},
        {18, HD_LOFI_212_C_TLM_107_Room_44},          {21, HD_TweedBassman_410_O_TLM_107_Room_44},
        {34, HD_Lonestar_112_C_TLM_107_Room_44},      {41, HD_SVT_810_C_TLM_107_Room_44},
        {44, HD_Hammer500_112_C_TLM_107_Room_44},     {46, HD_AcousticSim_112_C_TLM_107_Room_44},
        {47, HD_AcousticFlat_112_C_TLM_107_Room_44},  {50, HD_AcousticAER60_112_C_TLM_107_Room_44},
    };
    for (int row = 0; row < kCabDatabaseRows; ++row) {
        auto room = rooms.find(row);
        EXPECT_EQ(s_CabRoomDatabase_O_TLM_107_44[row].response, room == rooms.end() ? HD_BYPASS_Center_44 : room->second)
            << row;
    }
    // Unit rows and the shared-difference rows.
    const std::set<int> unitRows = {0, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                    35, 36, 37, 38, 39, 40, 43, 45, 48, 49};
    // In these rows the four microphones share a single difference table, which serves as the cap
    // response too. Only the center differs from the unit impulse, so moving between far and cap
    // has nothing to choose from.
    const std::map<int, const float*> shared = {{18, HD_LOFI_212_C_SM57_Diff_44},
                                                {44, HD_Hammer500_112_C_SM57_Diff_44},
                                                {46, HD_AcousticSim_112_C_SM57_Diff_44},
                                                {47, HD_AcousticFlat_112_C_SM57_Diff_44},
                                                {50, HD_AcousticAER60_112_C_SM57_Diff_44}};
    for (int row = 0; row < kCabDatabaseRows; ++row) {
        for (int mic = 0; mic < 4; ++mic) {
            const float* center = kDatabases[mic][row].response;
            const float* diff = kDatabases[4 + 2 * mic][row].response;
            const float* cap = kDatabases[5 + 2 * mic][row].response;
            // A row belongs to one of three kinds: all unit impulses, a real center with one
            // shared difference table, or a real center with separate difference and cap tables. A
            // row added to the databases must be entered in the matching set, or it is checked as
            // the third kind.
            if (unitRows.count(row) != 0) {
                EXPECT_EQ(center, HD_BYPASS_Center_44) << row;
                EXPECT_EQ(diff, HD_BYPASS_Diff_44) << row;
                EXPECT_EQ(cap, HD_BYPASS_Diff_44) << row;
            } else if (shared.count(row) != 0) {
                EXPECT_EQ(diff, shared.at(row)) << row;
                EXPECT_EQ(cap, shared.at(row)) << row;
                EXPECT_NE(center, HD_BYPASS_Center_44) << row;
            } else {
                EXPECT_NE(center, HD_BYPASS_Center_44) << row;
                EXPECT_NE(diff, cap) << row;
            }
        }
    }
}

TEST(HDEngineCabSimTables, TwoHundredEightyNineTablesOfTheirLengths)
{
    std::set<const float*> tables;
    // The set drops repeated pointers. The total adds up as 26 cabinets (rows 10 and 13 share one)
    // * 4 centers = 104, 21 cabinets * 4 microphones * 2 = 168 difference and cap tables, 5 shared
    // differences, 10 rooms and 2 unit impulses: 289.
    for (int d = 0; d < 13; ++d)
        for (int row = 0; row < kCabDatabaseRows; ++row)
            tables.insert(kDatabases[d][row].response);
    EXPECT_EQ(tables.size(), 289u);
    // Unit impulses: 1 then zeros.
    EXPECT_EQ(HD_BYPASS_Center_44[0], 1.0f);
    EXPECT_EQ(HD_BYPASS_Diff_44[0], 1.0f);
    // Convolving with such a table returns the signal unchanged, so an unused row or placement
    // needs no special case in the convolution.
    for (int i = 1; i < kCabCenterLength; ++i)
        ASSERT_EQ(HD_BYPASS_Center_44[i], 0.0f);
    for (int i = 1; i < kCabDiffLength; ++i)
        ASSERT_EQ(HD_BYPASS_Diff_44[i], 0.0f);
    // The modelled responses end faded out and carry energy.
    for (const float* t : {HD_Engl_E212VB_212_SM57_Center_44, HD_SVT_810_C_TLM_107_Room_44})
        EXPECT_EQ(t[kCabCenterLength - 1], 0.0f);
    EXPECT_EQ(HD_Engl_E212VB_212_SM57_Diff_44[kCabDiffLength - 1], 0.0f);
}

TEST(HDEngineCabSimTables, GuitarCabinetsRingOnPastFiveMilliseconds)
{
    // A miked box is more than its first millisecond: resonance, panel and
    // floor reflections carry a share of the energy past 5 ms (220 samples).
    const std::set<int> nearlyFlat = {46, 47, 50}; // the acoustic simulations
    for (int row = 1; row < kCabDatabaseRows; ++row) {
        const float* center = s_CabCenterDatabase_O_SM57_44[row].response;
        // A unit impulse has all its energy in sample 0, so its late share is 0 and it would fail
        // the limit below.
        if (center == HD_BYPASS_Center_44 || nearlyFlat.count(row) != 0)
            continue;
        double total = 0.0, late = 0.0;
        for (int i = 0; i < kCabCenterLength; ++i) {
            total += static_cast<double>(center[i]) * center[i];
            if (i >= 220)
                late += static_cast<double>(center[i]) * center[i];
        }
        // At least one percent must arrive after sample 220, which is 4.99 ms at 44.1 kHz. An
        // all-zero table fails too: 0 / 0 is NaN, and no comparison with NaN holds.
        EXPECT_GT(late / total, 0.01) << "row " << row;
    }
}

} // namespace

/*
 * Checks the constant tables of target guitars and the default responses that stand beside them.
 * Some tests compare chosen entries exactly, others hold all rows to shared rules on layout, range
 * and spectral shape, and the last one maps default indexes to their arrays. Rows are reached by
 * pickup position and target number, and responses are compared either by content or by address,
 * depending on whether equal data or shared storage is being checked. The tests only read
 * constants, so they can run in any order.
 */
#include "GuitarModeling/GuitarTargetTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The order neck, middle, bridge is the position number p used throughout, and it must agree with
// the first argument of guitarTarget and with kPositionNames.
const std::array<const GuitarTargetEntry*, 3> kTables{NeckTargetTable, MidTargetTable, BridgeTargetTable};
const char* const kPositionNames[] = {"neck", "middle", "bridge"};

// Copies a response into a vector so that == compares the bins. Comparing the raw pointers would
// only tell whether two rows use the same array.
std::vector<float> valuesOf(const float* response)
{
    return {response, response + kGuitarResponseBins};
}

TEST(GuitarTargetTables, RowsCarryTheirIndexNameKindsAndGains)
{
    // The expected row number is the place in this list, so a new target must be inserted at its
    // own index. Kinds and gains are ordered neck, middle, bridge; row 21 shows why gains are kept
    // per position, with 3.16 (about +10 dB) in the middle and 1.0 at both ends.
    const struct {
        const char* name;
        int kinds[3];
        float gains[3];
    } rows[kGuitarTargetCount] = {
        {"Suhr Strat", {1, 1, 1}, {1.0f, 1.0f, 1.0f}},
        {"Suhr JM Pro", {2, 0, 2}, {1.0f, 1.0f, 1.0f}},
        {"LP 57'", {2, 0, 2}, {1.0f, 1.0f, 1.0f}},
        {"StarPlayerTV", {1, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"ESP eclipse", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"ESP horizon", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"Strat Dorsk", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"Strat Rosewood", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"Strat Sunburst", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"Tele 52", {1, 0, 1}, {3.16f, 3.16f, 3.16f}},
        {"ES335 1963", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"ES335 CS", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"Gretsch G6122", {1, 0, 1}, {3.16f, 3.16f, 3.16f}},
        {"Jackson KV", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"Twave", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"Jazzmaster", {1, 0, 1}, {3.16f, 3.16f, 3.16f}},
        {"Musicman", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"PRS24 CS", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"PRS22 CS", {2, 0, 2}, {3.16f, 3.16f, 3.16f}},
        {"Strat VTQ2", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"Monterey Pop Strat", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"Tavo Telvren Signature Strat", {1, 1, 1}, {1.0f, 3.16f, 1.0f}},
        {"Dingwall Combution Bass", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"Fender Precision Bass", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"D type Acoustic Guitar", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
        {"OM type Acoustic Guitar", {1, 1, 1}, {3.16f, 3.16f, 3.16f}},
    };
    for (int t = 0; t < kGuitarTargetCount; ++t) {
        EXPECT_EQ(std::string(guitarTargetName(t)), rows[t].name);
        for (int p = 0; p < 3; ++p) {
            const GuitarTargetEntry& row = kTables[static_cast<size_t>(p)][t];
            // Compares addresses: the accessor has to hand out the table's own row, not an equal
            // copy.
            EXPECT_EQ(&guitarTarget(p, t), &row);
            EXPECT_EQ(row.id, t);
            EXPECT_EQ(row.pickupKind, rows[t].kinds[p]) << t << " " << kPositionNames[p];
            EXPECT_EQ(row.gain, rows[t].gains[p]) << t << " " << kPositionNames[p];
        }
    }
    // Valid indexes are 0 to 25, so these are the nearest wrong ones on each side. Both must give
    // the error text rather than read outside the table.
    EXPECT_EQ(std::string(guitarTargetName(-1)), "target error");
    EXPECT_EQ(std::string(guitarTargetName(26)), "target error");
}

TEST(GuitarTargetTables, KnownValuesAreKeptExactly)
{
    // The bins include the first, the last and the peak, so a shifted or truncated array is
    // noticed as well as an altered value.
    const float* neck = NeckTargetTable[0].response;
    const struct {
        int bin;
        float value;
    } bins[] = {{0, 25.14f}, {1, 28.07f}, {27, 133.0f}, {100, 50.34f}, {1000, 0.6087f}, {2047, 0.08495f}};
    for (const auto& b : bins)
        EXPECT_EQ(neck[b.bin], b.value) << b.bin;

    // An EQ array holds two sets of five triples with the gain first in each triple. Set 1, k = 2
    // reads eq[15 + 6] = eq[21], which is -0.89 for neck row 0.
    const auto gainsOf = [](const float* eq, int set) {
        std::vector<float> g;
        for (int k = 0; k < 5; ++k)
            g.push_back(eq[15 * set + 3 * k]);
        return g;
    };
    EXPECT_EQ(gainsOf(NeckTargetTable[0].enhanceEQ, 0), (std::vector<float>{2.22f, 0.74f, -2.67f, 1.78f, 4.44f}));
    EXPECT_EQ(gainsOf(NeckTargetTable[0].enhanceEQ, 1), (std::vector<float>{1.33f, 1.48f, -0.89f, -1.78f, 0.89f}));
    EXPECT_EQ(NeckTargetTable[0].enhanceLevel[0], -10.22f);
    EXPECT_EQ(NeckTargetTable[0].enhanceLevel[1], -8.89f);
    EXPECT_EQ(gainsOf(NeckTargetTable[22].enhanceEQ, 0), (std::vector<float>{19.2f, 14.6f, 2.4f, -10.0f, 7.0f}));
    EXPECT_EQ(gainsOf(NeckTargetTable[22].enhanceEQ, 1), (std::vector<float>{24.2f, 14.6f, 2.4f, -10.0f, 7.0f}));

    const float* acoustic = NeckTargetTable[24].response;
    EXPECT_EQ(acoustic[0], 1.275f);
    EXPECT_EQ(acoustic[13], 76.93f);
    EXPECT_EQ(acoustic[2047], 0.06613f);
    EXPECT_EQ(kDefaultFreqResponse_SType_NeckSingle[0], 2.143f);
    EXPECT_EQ(kDefaultFreqResponse_SType_NeckSingle[32], 28.94f);
    EXPECT_EQ(kDefaultFreqResponse_SType_NeckSingle[2047], 0.01175f);

    // Each named maximum is the only bin that high.
    const struct {
        const float* response;
        int bin;
    } maxima[] = {{neck, 27}, {acoustic, 13}, {kDefaultFreqResponse_SType_NeckSingle, 32}};
    for (const auto& m : maxima) {
        const auto v = valuesOf(m.response);
        for (int i = 0; i < kGuitarResponseBins; ++i)
            if (i != m.bin) {
                // Strictly less, so a second bin equal to the peak also fails.
                ASSERT_LT(v[static_cast<size_t>(i)], v[static_cast<size_t>(m.bin)]) << i;
            }
    }
}

TEST(GuitarTargetTables, BassRowsShareTargetZeroAndAcousticRowsOneResponse)
{
    // Collects addresses, not contents, to count how many separate arrays the 78 table slots use.
    std::set<const float*> distinct;
    for (int p = 0; p < 3; ++p) {
        const GuitarTargetEntry* table = kTables[static_cast<size_t>(p)];
        for (int t = 0; t < kGuitarTargetCount; ++t)
            distinct.insert(table[t].response);
        // Each bass row is compared with row 0 of its own position, so the three positions may
        // differ from one another.
        EXPECT_EQ(valuesOf(table[22].response), valuesOf(table[0].response)) << kPositionNames[p];
        EXPECT_EQ(valuesOf(table[23].response), valuesOf(table[0].response)) << kPositionNames[p];
        // The acoustic rows are compared with one neck row whatever the position, so a single
        // response has to serve all three pickups.
        EXPECT_EQ(valuesOf(table[24].response), valuesOf(NeckTargetTable[25].response)) << kPositionNames[p];
        EXPECT_EQ(valuesOf(table[25].response), valuesOf(NeckTargetTable[25].response)) << kPositionNames[p];
        EXPECT_NE(valuesOf(table[0].response), valuesOf(table[24].response));
    }
    // Rows 0 to 21 give 22 * 3 = 66 arrays and the acoustic rows one more. The bass rows add none
    // when they point at row 0's arrays instead of holding copies.
    EXPECT_EQ(distinct.size(), 67u);
}

// Every row: the fixed filter layout, gains within -13.7..+24.2 dB and levels
// within -20.6..+0.9 dB; the bass levels 0 dB, the acoustic rows flat.
TEST(GuitarTargetTables, EnhanceRowsKeepTheLayoutAndRanges)
{
    const float layout[5][2] = {{1760.0f, 0.7f}, {4000.0f, 8.0f}, {880.0f, 0.7f}, {440.0f, 0.7f}, {220.0f, 4.0f}};
    for (int p = 0; p < 3; ++p) {
        for (int t = 0; t < kGuitarTargetCount; ++t) {
            const GuitarTargetEntry& row = kTables[static_cast<size_t>(p)][t];
            // Runs through both EQ sets in one pass, since the layout repeats after five triples.
            // For s = 7 the triple starts at element 21 and is checked against layout[2], 880 and
            // 0.7.
            for (int s = 0; s < 10; ++s) {
                const float* triple = row.enhanceEQ + 3 * s;
                EXPECT_EQ(triple[1], layout[s % 5][0]);
                EXPECT_EQ(triple[2], layout[s % 5][1]);
                EXPECT_GE(triple[0], -13.7f);
                EXPECT_LE(triple[0], 24.2f);
                if (t >= 24) {
                    EXPECT_EQ(triple[0], 0.0f) << t;
                }
            }
            for (int s = 0; s < 2; ++s) {
                EXPECT_GE(row.enhanceLevel[s], -20.6f);
                EXPECT_LE(row.enhanceLevel[s], 0.9f);
                // Level and gain limits start at different rows: the bass rows 22 and 23 have 0 dB
                // levels but keep nonzero EQ gains, while rows 24 and up have both at zero.
                if (t >= 22) {
                    EXPECT_EQ(row.enhanceLevel[s], 0.0f) << t;
                    // Exact equality is intended: 0 dB must convert to a factor of exactly 1,
                    // leaving the signal unscaled.
                    EXPECT_EQ(std::pow(10.0f, row.enhanceLevel[s] / 20.0f), 1.0f);
                }
            }
        }
    }
}

// Guitar-like spectra: finite and not negative, a maximum between about 86
// and 690 Hz, the treble at least 40 dB below it, no slope steeper than
// 40 dB per octave above bin 1, and zero bins only as one tail at the end.
void expectGuitarLike(const float* response, const std::string& name)
{
    const auto v = valuesOf(response);
    // A failed ASSERT leaves only this helper, so the caller goes on to the next response. It also
    // keeps NaN and negative values away from the logarithms below.
    ASSERT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x) && x >= 0.0f; })) << name;
    // Finds the last nonzero bin. The search stops at bin 0, so an all-zero response ends there
    // and fails the next check.
    int last = kGuitarResponseBins - 1;
    while (last > 0 && v[static_cast<size_t>(last)] == 0.0f)
        --last;
    ASSERT_TRUE(std::all_of(v.begin(), v.begin() + last + 1, [](float x) { return x > 0.0f; })) << name;
    const auto peak = std::max_element(v.begin(), v.end()) - v.begin();
    EXPECT_GE(peak, 8) << name;
    EXPECT_LE(peak, 64) << name;
    // Measured against the last nonzero bin, because a zero bin would make the ratio infinite. For
    // neck row 0, 133.0 over 0.08495 is about 64 dB.
    EXPECT_GT(20.0 * std::log10(v[static_cast<size_t>(peak)] / v[static_cast<size_t>(last)]), 40.0) << name;
    // Stopping before last keeps bin i + 1 inside the nonzero part, so neither side of the ratio
    // is zero.
    for (int i = 1; i < last; ++i) {
        const double step = 20.0 * std::log10(static_cast<double>(v[static_cast<size_t>(i + 1)]) / v[static_cast<size_t>(i)]);
        // Bin i counts as position i + 1, and the allowed step shrinks as bins crowd together
        // within an octave. From bin 1 to 2 it is log2(3/2) * 40, about 23.4 dB; from bin 100 to
        // 101 only about 0.57 dB.
        const double octaves = std::log2((i + 2.0) / (i + 1.0));
        ASSERT_LT(std::fabs(step / octaves), 40.0) << name << " bin " << i;
    }
}

TEST(GuitarTargetTables, EveryResponseIsAGuitarLikeSpectrum)
{
    for (int p = 0; p < 3; ++p)
        for (int t = 0; t < kGuitarTargetCount; ++t)
            expectGuitarLike(kTables[static_cast<size_t>(p)][t].response,
                             "target " + std::to_string(t) + " " + kPositionNames[p]);
    for (int d = kDefaultResponseFirstIndex; d <= kDefaultResponseLastIndex; ++d)
        expectGuitarLike(defaultFreqResponse(d), "default " + std::to_string(d));
    // Measurements low-passed before half the rate end in zero bins.
    EXPECT_EQ(MidTargetTable[2].response[2047], 0.0f);
    // Together with the entry above, this shows that the zero-tail case in expectGuitarLike is met
    // by real rows.
    EXPECT_EQ(BridgeTargetTable[0].response[2047], 0.0f);
}

TEST(GuitarTargetTables, DefaultIndexesServeTheirFamilies)
{
    // These values index the rows of arrays below, so both lists must keep the same order.
    enum Family { S1, T1, TH, JMH, LPH, SGH, H35, HHH, HHH1, HSH1, HSHH, V1, VH };
    const std::array<std::array<const float*, 3>, 13> arrays{{
        {kDefaultFreqResponse_SType_NeckSingle, kDefaultFreqResponse_SType_MidSingle, kDefaultFreqResponse_SType_BridgeSingle},
        {kDefaultFreqResponse_TType_NeckSingle, kDefaultFreqResponse_TType_MidSingle, kDefaultFreqResponse_TType_BridgeSingle},
        {kDefaultFreqResponse_TType_NeckHumbucker, kDefaultFreqResponse_TType_MidHumbucker,
         kDefaultFreqResponse_TType_BridgeHumbucker},
        {kDefaultFreqResponse_JMType_NeckHumbucker, kDefaultFreqResponse_JMType_MidHumbucker,
         kDefaultFreqResponse_JMType_BridgeHumbucker},
        {kDefaultFreqResponse_LPType_NeckHumbucker, kDefaultFreqResponse_LPType_MidHumbucker,
         kDefaultFreqResponse_LPType_BridgeHumbucker},
        {kDefaultFreqResponse_SGType_NeckHumbucker, kDefaultFreqResponse_SGType_MidHumbucker,
         kDefaultFreqResponse_SGType_BridgeHumbucker},
        {kDefaultFreqResponse_35Type_NeckHumbucker, kDefaultFreqResponse_35Type_MidHumbucker,
         kDefaultFreqResponse_35Type_BridgeHumbucker},
        {kDefaultFreqResponse_HHType_NeckHumbucker, kDefaultFreqResponse_HHType_MidHumbucker,
         kDefaultFreqResponse_HHType_BridgeHumbucker},
        {kDefaultFreqResponse_HHHType_NeckSingle, kDefaultFreqResponse_HHHType_MidSingle,
         kDefaultFreqResponse_HHHType_BridgeSingle},
        {kDefaultFreqResponse_HSHType_NeckSingle, kDefaultFreqResponse_HSHType_MidSingle,
         kDefaultFreqResponse_HSHType_BridgeSingle},
        {kDefaultFreqResponse_HSHType_NeckHumbucker, kDefaultFreqResponse_HSHType_MidHumbucker,
         kDefaultFreqResponse_HSHType_BridgeHumbucker},
        {kDefaultFreqResponse_VType_NeckSingle, kDefaultFreqResponse_VType_MidSingle, kDefaultFreqResponse_VType_BridgeSingle},
        {kDefaultFreqResponse_VType_NeckHumbucker, kDefaultFreqResponse_VType_MidHumbucker,
         kDefaultFreqResponse_VType_BridgeHumbucker},
    }};
    // Per instrument type: single-coil family, humbucker family.
    const Family byType[12][2] = {{S1, HSHH}, {T1, TH},   {V1, JMH},     {V1, LPH},  {V1, SGH},  {HHH1, H35},
                                  {V1, HHH},  {HHH1, HSHH}, {HSH1, HSHH}, {HSH1, HSHH}, {V1, VH}, {V1, VH}};
    // Gathers the addresses handed out, to show afterwards that no family is left unreachable.
    std::set<const float*> served;
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 2; ++k)
            for (int p = 0; p < 3; ++p) {
                // Six indexes per instrument type, starting at 3: three single-coil positions,
                // then three humbucker ones. Type 4, humbucker, bridge gives 3 + 24 + 3 + 2 = 32,
                // the SGH bridge array. The highest index is 74.
                const int d = 3 + 6 * t + 3 * k + p;
                EXPECT_EQ(defaultFreqResponse(d), arrays[byType[t][k]][static_cast<size_t>(p)]) << d;
                served.insert(defaultFreqResponse(d));
            }
    // 72 indexes lead to 13 families of three arrays. A count of 39 means that each array is
    // served and that no two share storage.
    EXPECT_EQ(served.size(), 39u);
    // Different types may share a family: 27 is type 4 and 63 is type 10, both single-coil neck,
    // and both use V1.
    EXPECT_EQ(defaultFreqResponse(27), defaultFreqResponse(63));
    EXPECT_EQ(defaultFreqResponse(27), kDefaultFreqResponse_VType_NeckSingle);
    EXPECT_EQ(defaultFreqResponse(48), defaultFreqResponse(6));
    EXPECT_EQ(defaultFreqResponse(48), kDefaultFreqResponse_HSHType_NeckHumbucker);
    // 2 and 75 lie just outside the range 3 to 74. Callers get a null pointer there and must check
    // for it before reading bins.
    for (const int d : {-1, 0, 2, 75, 1000})
        EXPECT_EQ(defaultFreqResponse(d), nullptr) << d;
}

} // namespace

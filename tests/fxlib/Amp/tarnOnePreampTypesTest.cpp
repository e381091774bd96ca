/*
 * Checks the constant table of tube stage types and its names, with no audio processed. The early
 * helpers read a parameter by number, build sets of type numbers and compare rows field by field.
 * Broad tests then walk the whole table: they sort the types into three families, hold each family
 * to its ranges and count how often rare settings occur. Others check which rows are equal, and
 * the last four compare rows 0, 5, 77 and 10 with literal values. A changed table value can
 * therefore fail a range, a count, an equality or an exact row.
 */
#include "Amp/tarnOnePreampTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace preamptypes;

namespace {

// Takes a parameter's number, not its place in the array: params begins at number kFirstTypeParam,
// so that is subtracted first. A smaller index would turn negative, wrap round in the cast to
// size_t and read outside the array. The tests here ask for numbers from 10 upwards.
float param(const TubeStageType& row, int index)
{
    return row.params[static_cast<size_t>(index - kFirstTypeParam)];
}

// Both ends are included, so range(0, 9) has ten members. If from is greater than to, the set is
// empty.
std::set<int> range(int from, int to)
{
    std::set<int> s;
    for (int t = from; t <= to; ++t)
        s.insert(t);
    return s;
}

// Merges the parts into one set, so a number that stands in two parts counts once. Inside the
// braces, {23, 24} is a set of two listed numbers, while a run of numbers needs range().
std::set<int> unite(std::initializer_list<std::set<int>> parts)
{
    std::set<int> s;
    for (const auto& p : parts)
        s.insert(p.begin(), p.end());
    return s;
}

// Floats are compared with ==, without tolerance. That suits table constants, where the same
// literal gives the same float, but not values that were computed in different ways.
bool sameFilter(const ChainFilter& a, const ChainFilter& b)
{
    return a.stage == b.stage && a.kind == b.kind && a.band == b.band && a.type == b.type && a.gainDb == b.gainDb &&
           a.hz == b.hz && a.q == b.q;
}

bool sameSlot(const BandFilter& a, const BandFilter& b)
{
    return a.slot == b.slot && a.type == b.type && a.gainDb == b.gainDb && a.hz == b.hz && a.q == b.q;
}

bool sameChain(int countA, const ChainFilter* a, int countB, const ChainFilter* b)
{
    // Checking the counts first keeps the loop inside the used part of both arrays. Two empty
    // chains are equal.
    if (countA != countB)
        return false;
    for (int i = 0; i < countA; ++i)
        if (!sameFilter(a[i], b[i]))
            return false;
    return true;
}

bool sameSlots(int countA, const std::array<BandFilter, 6>& a, int countB, const std::array<BandFilter, 6>& b)
{
    // Entries at or beyond the count are never looked at, so leftover slots do not make two rows
    // differ. The test of type 17 relies on this when it lowers postCount.
    if (countA != countB)
        return false;
    for (int i = 0; i < countA; ++i)
        if (!sameSlot(a[i], b[i]))
            return false;
    return true;
}

// Everything setTubeStageType reads from a row.
bool sameRow(const TubeStageType& a, const TubeStageType& b)
{
    // The stage counts must be known to be equal before the loop below, because it runs over
    // a.stages and indexes both rows with it. The same goes for noiseExpanders and subBand: once
    // they match, testing a's flag is enough for both rows.
    if (a.stages != b.stages || a.overSampling != b.overSampling || a.noiseExpanders != b.noiseExpanders ||
        a.subBand != b.subBand || a.multibandOn != b.multibandOn || a.params != b.params)
        return false;
    for (int s = 0; s < a.stages; ++s) {
        const StageGains &x = a.gains[s], &y = b.gains[s];
        if (x.preConstDb != y.preConstDb || x.postConstDb != y.postConstDb || x.preDb != y.preDb || x.postDb != y.postDb)
            return false;
        // Thresholds count only when the expanders are on. Two rows with the expanders off are
        // equal whatever their thresholds hold, and the sub-band fields below are treated the same
        // way.
        if (a.noiseExpanders && a.noiseThresDb[s] != b.noiseThresDb[s])
            return false;
    }
    if (a.subBand && (a.subFreqHz != b.subFreqHz || a.subAttackMs != b.subAttackMs ||
                      a.subReleaseMs != b.subReleaseMs || a.subClip != b.subClip))
        return false;
    return sameChain(a.chainACount, a.chainA.data(), b.chainACount, b.chainA.data()) &&
           sameChain(a.chainBCount, a.chainB.data(), b.chainBCount, b.chainB.data()) &&
           sameSlots(a.preCount, a.pre, b.preCount, b.pre) && sameSlots(a.postCount, a.post, b.postCount, b.post);
}

// The three families have 63, 3 and 22 members, 88 in all. A new type has to be entered in exactly
// one of them, or the family test fails.
const std::set<int> kClassic = unite({range(0, 9), range(11, 21), {23, 24}, range(27, 48), {50, 51}, range(53, 67),
                                      {74}});
const std::set<int> kEnhanced = {49, 72, 77};
// Maps a type to the value expected in its parameter 10. The value also decides two other
// features: 7 and above go with noise expanders, and 9 alone goes with the sub-band.
const std::map<int, int> kHighGainAlgorithm = {
    {68, 3}, {70, 5}, {71, 6}, {22, 7}, {73, 7}, {25, 8}, {26, 8}, {75, 8}, {76, 8}, {80, 8}, {86, 8}, {87, 8},
    {10, 9}, {52, 9}, {69, 9}, {78, 9}, {79, 9}, {81, 9}, {82, 9}, {83, 9}, {84, 9}, {85, 9}};

TEST(tarnOnePreampTypes, NamesAreTheDocumentedOnes)
{
    EXPECT_STREQ(kTubeStageTypeNames[0], L"PreampNL Custom");
    EXPECT_STREQ(kTubeStageTypeNames[5], L"PreampNL JCM800");
    EXPECT_STREQ(kTubeStageTypeNames[9], L"PreampNL TweedDeluxe");
    EXPECT_STREQ(kTubeStageTypeNames[52], L"PreampNL AggresiveVane");
    EXPECT_STREQ(kTubeStageTypeNames[70], L"PreampNL EVH5150IIIV4 new");
    EXPECT_STREQ(kTubeStageTypeNames[87], L"PreampNL BE100V2");
    // The names are turned into std::wstring so that the set compares their text and not their
    // pointers. Two types with the same name would make the set smaller than kNumTypes.
    std::set<std::wstring> unique(kTubeStageTypeNames.begin(), kTubeStageTypeNames.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(kNumTypes));
}

TEST(tarnOnePreampTypes, EveryTypeBelongsToItsFamily)
{
    // This sum and the loop below together show that the families split the table cleanly. The
    // loop finds a family for every type, and with sizes adding up to kNumTypes no type can then
    // be in two families or lie outside the table.
    EXPECT_EQ(kClassic.size() + kEnhanced.size() + kHighGainAlgorithm.size(), static_cast<size_t>(kNumTypes));
    // Classic types whose fourth multibandOn flag is off; their first three flags stay on like
    // those of the other classic types.
    const std::set<int> midExpanderOff =
        unite({{1, 7, 8, 15, 19, 28}, range(31, 34), {37}, range(40, 43), range(54, 67)});
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const TubeStageType& row = kTubeStageTypes[t];
        const int algorithm = static_cast<int>(param(row, 10));
        if (kClassic.count(t)) {
            EXPECT_EQ(row.stages, 2);
            EXPECT_EQ(row.overSampling, 4);
            EXPECT_EQ(algorithm, 0);
            const bool midExpander = midExpanderOff.count(t) == 0;
            EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{true, true, true, midExpander}));
            EXPECT_FALSE(row.noiseExpanders);
            EXPECT_FALSE(row.subBand);
        } else if (kEnhanced.count(t)) {
            EXPECT_EQ(row.stages, 3);
            EXPECT_EQ(row.overSampling, 4);
            EXPECT_EQ(algorithm, 1);
            EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{false, true, true, true}));
            EXPECT_FALSE(row.noiseExpanders);
            EXPECT_FALSE(row.subBand);
        } else {
            EXPECT_EQ(row.stages, 3);
            EXPECT_EQ(row.overSampling, 8);
            // A type that is in none of the three collections ends up here, and at() throws for
            // it, which GoogleTest reports as a failure. Using [] is not possible on a const map.
            EXPECT_EQ(algorithm, kHighGainAlgorithm.at(t));
            EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{false, false, false, false}));
            EXPECT_EQ(row.noiseExpanders, algorithm >= 7);
            EXPECT_EQ(row.subBand, algorithm == 9);
        }
    }
}

TEST(tarnOnePreampTypes, StageGainsStayInTheirFamilysRanges)
{
    // Each range holds for one family. The three enhanced types are in neither branch: row 77,
    // checked exactly further down, has 22 dB before its first stage, which would be below the
    // high-gain minimum of 30.
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const TubeStageType& row = kTubeStageTypes[t];
        const auto& g = row.gains;
        if (kClassic.count(t)) {
            EXPECT_GE(g[0].preConstDb, -18.0f);
            EXPECT_LE(g[0].preConstDb, 66.0f);
            EXPECT_GE(g[1].preConstDb, 0.0f);
            EXPECT_LE(g[1].preConstDb, 24.0f);
            EXPECT_GE(g[1].postConstDb, -12.0f);
            EXPECT_LE(g[1].postConstDb, 6.0f);
        } else if (kHighGainAlgorithm.count(t)) {
            // Row 10 shows how tight the limits are: its gains of 44, 33.54 and 7 dB put the first
            // stage right on the upper limit, and its third stage ends with the shared -15 dB.
            EXPECT_GE(g[0].preConstDb, 30.0f);
            EXPECT_LE(g[0].preConstDb, 44.0f);
            EXPECT_GE(g[1].preConstDb, 27.5f);
            EXPECT_LE(g[1].preConstDb, 37.5f);
            EXPECT_TRUE(g[2].preConstDb == 6.0f || g[2].preConstDb == 7.0f);
            EXPECT_EQ(g[2].postConstDb, -15.0f);
        }
    }
}

TEST(tarnOnePreampTypes, NoiseExpandersAndSubBandKeepTheirRules)
{
    // Counters for sub-band settings that differ from the usual ones. The checks in the loop allow
    // several values, so without the counts a row could change from one allowed value to another
    // unnoticed.
    int subAt50 = 0, subAt100 = 0, attack50 = 0, release500 = 0;
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const TubeStageType& row = kTubeStageTypes[t];
        if (row.noiseExpanders) {
            EXPECT_GE(row.noiseThresDb[0], -78.0f);
            EXPECT_LE(row.noiseThresDb[0], -48.0f);
            EXPECT_GE(row.noiseThresDb[1], -50.0f);
            EXPECT_LE(row.noiseThresDb[1], -23.0f);
            EXPECT_GE(row.noiseThresDb[2], -78.0f);
            EXPECT_LE(row.noiseThresDb[2], -23.0f);
        }
        if (row.subBand) {
            EXPECT_TRUE(row.subFreqHz == 60.0f || row.subFreqHz == 50.0f || row.subFreqHz == 100.0f);
            EXPECT_TRUE(row.subAttackMs == 0.0f || row.subAttackMs == 50.0f);
            EXPECT_TRUE(row.subReleaseMs == 250.0f || row.subReleaseMs == 500.0f);
            EXPECT_GE(row.subClip, 0.5f);
            EXPECT_LE(row.subClip, 0.9f);
            // A comparison adds 1 when true and 0 when false.
            subAt50 += row.subFreqHz == 50.0f;
            subAt100 += row.subFreqHz == 100.0f;
            attack50 += row.subAttackMs == 50.0f;
            release500 += row.subReleaseMs == 500.0f;
        }
    }
    // Ten types have a sub-band. With one at 50 Hz and one at 100 Hz, the other eight must be at
    // 60 Hz; in the same way nine have an attack of 0 ms and nine a release of 250 ms.
    EXPECT_EQ(subAt50, 1);
    EXPECT_EQ(subAt100, 1);
    EXPECT_EQ(attack50, 1);
    EXPECT_EQ(release500, 1);
}

TEST(tarnOnePreampTypes, ParametersKeepTheCommonValuesAndTheDocumentedExceptions)
{
    // Types whose parameter 12 is exactly -1000. The check further down works both ways: a listed
    // type must have the value, and an unlisted one must not.
    const std::set<int> silentClean = {7, 12, 24, 37, 38, 41, 43, 52, 65, 66, 80, 87};
    const std::set<int> dynamicEnhance = unite({range(54, 64), {67}});
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const TubeStageType& row = kTubeStageTypes[t];
        for (int p : {16, 17, 30, 31, 32, 33, 34})
            EXPECT_EQ(param(row, p), 0.0f) << "parameter " << p;
        EXPECT_EQ(param(row, 20), 100.0f);
        EXPECT_EQ(param(row, 21), 8000.0f);
        EXPECT_EQ(param(row, 12) == -1000.0f, silentClean.count(t) == 1);
        // Scaled by 1000, the value must round to a whole number from 0 to 10. Row 77 holds 0.009,
        // which gives 9; the rounding absorbs the small error of the float product.
        const float pair = std::round(param(row, 13) * 1000.0f);
        EXPECT_GE(pair, 0.0f);
        EXPECT_LE(pair, 10.0f);
        // For these types parameter 35 is 1 and parameters 36 and 37 are fixed as well. For the
        // rest only the 0 in parameter 35 is checked here; the exact rows below have 9 and 1 in
        // the other two.
        if (dynamicEnhance.count(t)) {
            EXPECT_EQ(param(row, 35), 1.0f);
            EXPECT_EQ(param(row, 36), 0.0f);
            EXPECT_EQ(param(row, 37), t == 67 ? 1.0f : 0.5f);
        } else {
            EXPECT_EQ(param(row, 35), 0.0f);
        }
    }
}

TEST(tarnOnePreampTypes, FiltersKeepTheirRules)
{
    // Counters over the whole table, compared with fixed totals at the end. Giving a type its
    // first pre or post filter, or changing its chain B, means adjusting those totals.
    int preRows = 0, postRows = 0, bareRows = 0, copiedChainB = 0;
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const TubeStageType& row = kTubeStageTypes[t];
        for (int i = 0; i < row.chainACount; ++i) {
            const ChainFilter& f = row.chainA[i];
            EXPECT_LT(f.stage, row.stages);
            EXPECT_LE(f.type, 4);
            EXPECT_LE(f.band, 3);
            if (kClassic.count(t) && f.stage == 0 && f.kind == ChainFilter::HighPass) {
                EXPECT_GE(f.hz, 7.5f);
                EXPECT_LE(f.hz, 150.0f);
            }
            if (kClassic.count(t) && f.stage == 0 && f.kind == ChainFilter::LowPass) {
                EXPECT_GE(f.hz, 3000.0f);
                EXPECT_LE(f.hz, 10000.0f);
            }
        }
        // Filters come stage by stage, each as high-pass, low-pass, bands.
        for (int i = 1; i < row.chainACount; ++i) {
            // The comparison is strict at its last step, so two filters with the same stage, kind
            // and band fail just like a wrong order. Band numbers may have gaps: row 10 uses band
            // 1 without band 0.
            const ChainFilter &a = row.chainA[i - 1], &b = row.chainA[i];
            EXPECT_TRUE(a.stage < b.stage || (a.stage == b.stage && (a.kind < b.kind || (a.kind == b.kind &&
                                                                                          a.band < b.band))));
        }
        // Band numbers up to 3 are allowed above, but one stage may use at most three bands at a
        // time.
        for (int s = 0; s < row.stages; ++s) {
            int bands = 0;
            for (int i = 0; i < row.chainACount; ++i)
                bands += row.chainA[i].stage == s && row.chainA[i].kind == ChainFilter::Eq;
            EXPECT_LE(bands, 3);
        }
        preRows += row.preCount > 0;
        postRows += row.postCount > 0;
        bareRows += row.preCount == 0 && row.postCount == 0;
        if (row.preCount > 0) {
            EXPECT_TRUE(t == 5 || t == 45 || t == 53 || t == 86);
        }
        // Collects the stage 0 filters of chain A, in order, to see whether chain B is a plain
        // copy of them. Row 5 is such a copy; row 77 is not, because its low-pass is at 6000 Hz in
        // chain A and 5500 Hz in chain B.
        std::array<ChainFilter, 16> stage0{};
        int count = 0;
        for (int i = 0; i < row.chainACount; ++i)
            if (row.chainA[i].stage == 0)
                stage0[count++] = row.chainA[i];
        copiedChainB += sameChain(count, stage0.data(), row.chainBCount, row.chainB.data());
    }
    // The totals also show that no row has both pre and post filters: 56 rows with post filters
    // and 28 bare ones leave 4 of the 88, exactly the number with pre filters.
    EXPECT_EQ(preRows, 4);
    EXPECT_EQ(postRows, 56);
    EXPECT_EQ(bareRows, 28);
    EXPECT_EQ(copiedChainB, 59);
}

TEST(tarnOnePreampTypes, OnlyTheDocumentedTypesShareARow)
{
    // Equality is expected inside a group, not between groups: 58 equals 59 and 60 equals 64, but
    // 59 and 60 must differ. That makes 1 + 1 + 10 = 12 equal pairs; each other pair has to differ
    // in something sameRow compares.
    const std::vector<std::set<int>> shared = {{31, 32}, {58, 59}, range(60, 64)};
    for (int a = 0; a < kNumTypes; ++a)
        for (int b = a + 1; b < kNumTypes; ++b) {
            bool expected = false;
            for (const auto& group : shared)
                expected = expected || (group.count(a) && group.count(b));
            EXPECT_EQ(sameRow(kTubeStageTypes[a], kTubeStageTypes[b]), expected) << a << " and " << b;
        }
}

TEST(tarnOnePreampTypes, Type17IsType0WithASecondPostFilter)
{
    // A copy, because the test changes postCount while the table is constant. With the count at 1
    // the second filter drops out of the comparison, and all that is left must equal row 0.
    TubeStageType row17 = kTubeStageTypes[17];
    ASSERT_EQ(row17.postCount, 2);
    EXPECT_TRUE(sameSlot(row17.post[1], BandFilter{1, 2, -5.6f, 8700.0f, 2.0f}));
    row17.postCount = 1;
    EXPECT_TRUE(sameRow(row17, kTubeStageTypes[0]));
}

// ----------------------------------------------------- the documented rows

void expectParams(const TubeStageType& row, const std::vector<std::pair<int, float>>& expected)
{
    // Compares just the parameters that are listed, so one left out of the list is not checked
    // here. The failure message gives the parameter's number, not its place in the array.
    for (const auto& [index, value] : expected)
        EXPECT_EQ(param(row, index), value) << "parameter " << index;
}

void expectChain(int count, const ChainFilter* filters, const std::vector<ChainFilter>& expected)
{
    // A failed ASSERT leaves this helper but not the test that called it. It keeps the loop from
    // indexing past the end of expected, and the caller then goes on with its next check.
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(sameFilter(filters[i], expected[static_cast<size_t>(i)])) << "filter " << i;
}

void expectSlots(int count, const BandFilter* slots, const std::vector<BandFilter>& expected)
{
    // An empty expected list is a check too: it demands a count of 0, as for the pre filters of
    // row 0.
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(sameSlot(slots[i], expected[static_cast<size_t>(i)])) << "slot " << i;
}

void expectGains(const TubeStageType& row, const std::vector<StageGains>& expected)
{
    // Takes one entry per stage, holding the constant gains before and after it. The other two
    // gains, preDb and postDb, must be 0 in each row given to this helper.
    ASSERT_EQ(row.stages, static_cast<int>(expected.size()));
    for (int s = 0; s < row.stages; ++s) {
        EXPECT_EQ(row.gains[s].preConstDb, expected[s].preConstDb) << "stage " << s;
        EXPECT_EQ(row.gains[s].postConstDb, expected[s].postConstDb) << "stage " << s;
        EXPECT_EQ(row.gains[s].preDb, 0.0f);
        EXPECT_EQ(row.gains[s].postDb, 0.0f);
    }
}

constexpr auto HP = ChainFilter::HighPass;
constexpr auto LP = ChainFilter::LowPass;
constexpr auto EQ = ChainFilter::Eq;

TEST(tarnOnePreampTypes, Row0IsExact)
{
    const TubeStageType& row = kTubeStageTypes[0];
    expectGains(row, {{0, 0}, {0, 0}});
    // One list serves both chains, since chain B of this row repeats chain A. That works because
    // all of row 0's chain A filters belong to stage 0.
    const std::vector<ChainFilter> filters = {{0, HP, 0, 0, 0, 100, 0.7f}, {0, EQ, 0, 2, -18, 9500, 2}};
    expectChain(row.chainACount, row.chainA.data(), filters);
    expectChain(row.chainBCount, row.chainB.data(), filters);
    EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{true, true, true, true}));
    expectSlots(row.preCount, row.pre.data(), {});
    expectSlots(row.postCount, row.post.data(), {{0, 0, -7, 16000, 0.7f}});
    expectParams(row, {{10, 0}, {11, 0}, {12, -6}, {13, 0.004f}, {14, 40}, {15, 40}, {18, -0.1f}, {19, 0}, {22, -45},
                       {23, 1.45f}, {24, -34}, {25, 0.001f}, {26, -22.5f}, {27, 0.001f}, {28, -60}, {29, 1.5f},
                       {35, 0}, {36, 9}, {37, 1}, {38, 0}});
}

TEST(tarnOnePreampTypes, Row5IsExact)
{
    const TubeStageType& row = kTubeStageTypes[5];
    expectGains(row, {{15, 0}, {24, -6}});
    const std::vector<ChainFilter> filters = {{0, LP, 0, 0, 0, 5000, 0.7f},
                                              {0, EQ, 0, 1, -5.7f, 980, 2},
                                              {0, EQ, 1, 4, 0, 100, 1},
                                              {0, EQ, 2, 2, -12, 3400, 2}};
    expectChain(row.chainACount, row.chainA.data(), filters);
    expectChain(row.chainBCount, row.chainB.data(), filters);
    EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{true, true, true, true}));
    expectSlots(row.preCount, row.pre.data(), {{0, 0, 6, 80, 0.7f}, {1, 2, -6, 8000, 1}, {2, 1, 1.5f, 200, 1}});
    expectSlots(row.postCount, row.post.data(), {});
    expectParams(row, {{10, 0}, {11, -12}, {12, 2.4f}, {13, 0.003f}, {14, 30}, {15, 10}, {18, 0}, {19, 0}, {22, -45},
                       {23, 1.35f}, {24, -34}, {25, 0}, {26, -22.5f}, {27, 0}, {28, -70}, {29, 1.5f}, {35, 0},
                       {36, 9}, {37, 1}, {38, 0}});
}

TEST(tarnOnePreampTypes, Row77IsExact)
{
    const TubeStageType& row = kTubeStageTypes[77];
    expectGains(row, {{22, 0}, {22, 0}, {30, -10.5f}});
    EXPECT_FALSE(row.noiseExpanders);
    EXPECT_FALSE(row.subBand);
    std::vector<ChainFilter> a;
    // Stages 0 and 1 have the same four filters and stage 2 has a single low-pass, nine filters in
    // all. They are added stage by stage because expectChain compares by position.
    for (std::uint8_t s : {0, 1}) {
        a.push_back({s, HP, 0, 0, 0, 15, 0.7f});
        a.push_back({s, LP, 0, 0, 0, 6000, 0.7f});
        a.push_back({s, EQ, 0, 2, -6, 11000, 1.6f});
        a.push_back({s, EQ, 1, 1, -8, 100, 1.8f});
    }
    a.push_back({2, LP, 0, 0, 0, 5500, 0.7f});
    expectChain(row.chainACount, row.chainA.data(), a);
    expectChain(row.chainBCount, row.chainB.data(),
                {{0, HP, 0, 0, 0, 15, 0.7f}, {0, LP, 0, 0, 0, 5500, 0.7f}, {0, EQ, 0, 2, -6, 11000, 1.6f},
                 {0, EQ, 1, 1, -8, 100, 1.8f}});
    EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{false, true, true, true}));
    expectSlots(row.preCount, row.pre.data(), {});
    expectSlots(row.postCount, row.post.data(), {{0, 1, -10.5f, 80, 2}, {1, 0, 2.5f, 150, 1.2f}});
    expectParams(row, {{10, 1}, {11, 0}, {12, -2}, {13, 0.009f}, {14, 100}, {15, 10}, {18, -0.15f}, {19, 0},
                       {22, -45}, {23, 1.42f}, {24, -34}, {25, 0.001f}, {26, -26}, {27, 0.002f}, {28, -30},
                       {29, 1.5f}, {35, 0}, {36, 9}, {37, 1}, {38, 0}});
}

TEST(tarnOnePreampTypes, Row10IsExact)
{
    const TubeStageType& row = kTubeStageTypes[10];
    expectGains(row, {{44, 0}, {33.54f, 0}, {7, -15}});
    // These two ASSERTs stand in the test itself, so a failure ends it: thresholds and sub-band
    // values mean nothing when their switch is off.
    ASSERT_TRUE(row.noiseExpanders);
    EXPECT_EQ(row.noiseThresDb, (std::array<float, 3>{-70, -40, -36}));
    ASSERT_TRUE(row.subBand);
    EXPECT_EQ(row.subFreqHz, 60.0f);
    EXPECT_EQ(row.subAttackMs, 0.0f);
    EXPECT_EQ(row.subReleaseMs, 250.0f);
    EXPECT_EQ(row.subClip, 0.7f);
    std::vector<ChainFilter> a;
    for (std::uint8_t s : {0, 1}) {
        a.push_back({s, HP, 0, 0, 0, 15, 0.7f});
        a.push_back({s, LP, 0, 0, 0, 6000, 0.7f});
        a.push_back({s, EQ, 1, 1, -8, 100, 1.8f});
    }
    expectChain(row.chainACount, row.chainA.data(), a);
    // Chain B has the filters of one stage only, with the low-pass at 5500 Hz where chain A has
    // 6000.
    expectChain(row.chainBCount, row.chainB.data(),
                {{0, HP, 0, 0, 0, 15, 0.7f}, {0, LP, 0, 0, 0, 5500, 0.7f}, {0, EQ, 1, 1, -8, 100, 1.8f}});
    EXPECT_EQ(row.multibandOn, (std::array<bool, 4>{false, false, false, false}));
    expectSlots(row.postCount, row.post.data(), {{0, 1, -10.5f, 80, 2}, {1, 0, 2.5f, 150, 1.2f}});
    expectParams(row, {{10, 9}, {11, 0}, {12, -2}, {13, 0.009f}, {14, 100}, {15, 10}, {18, 0}, {19, 0}, {22, -45},
                       {23, 1}, {24, -34}, {25, 0.001f}, {26, -26}, {27, 0.002f}, {28, -30}, {29, 1.5f}, {35, 0},
                       {36, 9}, {37, 1}, {38, 0}});
}

} // namespace

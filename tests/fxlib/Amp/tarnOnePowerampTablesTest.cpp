/*
 * Checks the constant table of power tube types at three levels. A few rows are compared field by
 * field with expected copies, all names are compared in index order, and each row is tested
 * against ranges and per-type exceptions. A last test counts values across the whole table, which
 * catches changes that would still satisfy the row rules. The type number is the table index
 * throughout, so inserting or reordering rows breaks the name list and the exception lists
 * together.
 */
#include "Amp/tarnOnePowerampTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Params = std::array<float, PowerTubeType::kNumParameters>;

// Expected contents of one table row. The vector sizes double as the expected filter counts, and
// fields that have the same value in all these rows are checked as constants in the test instead
// of being stored here.
struct GivenRow {
    int type;
    const wchar_t* name;
    float preConstDb, postConstDb, postGainDb;
    std::vector<PowerTubeFilter> eq;
    std::vector<PowerTubeFilter> post;
    Params params;
};

const std::vector<GivenRow>& givenRows()
{
    // Built once, on the first call, and then shared by reference. A filter reads gain in dB,
    // frequency in Hz, Q and kind, so {1, 205, 1, kPeaking} is a 1 dB peak at 205 Hz with Q 1.
    // Empty braces mean that the row has no filters of that sort.
    static const std::vector<GivenRow> rows = {
        {0, L"PowerNL Custom", 14.5f, -14.5f, 0.0f, {}, {},
         {0, 0, 5, 10, 0, -0.8f, 0.25f, 0, 0, 0, 1, 1.1f, 0, 0.15f, 0, 0.2f, 0, 0, 0.5f, 0, 0}},
        {5, L"PowerNL JCM800", 12.28f, -14.5f, 0.0f, {},
         {{1, 205, 1, kPeaking}, {4, 10000, 0.55f, kPeaking}},
         {0.001f, 0.001f, 5, 10, 0, -0.8f, 0.25f, 0.001f, 0, 0.1f, 0.4f, 1.1f, 0, 0, 0, 0.1f, 0, 0, 0.5f, 0, 0}},
        {8, L"PowerNL VibroChamp", 0.0f, 0.0f, 1.0f, {},
         {{4.5f, 7800, 0.55f, kPeaking}, {-8, 2800, 5, kPeaking}},
         {0, 0, 5, 10, 0, -0.1f, 0.25f, 0, 0.3f, 0.3f, 0.5f, 1.05f, 0, 0.3f, 0, 0.1f, 0, 0, 0.5f, 0, 0}},
        {11, L"PowerNL MarkIIc+", 5.5f, -12.5f, 0.0f, {},
         {{-3.5f, 8000, 0.7f, kPeaking}, {1.5f, 100, 0.7f, kPeaking}},
         {0, 0, 60, 30, 0, -0.8f, 0.25f, 0.001f, 0, 0.5f, 0.6f, 1.05f, 0, 0.1f, 0, 0.2f, 0, 0, 0.5f, -3, 0.5f}},
        {23, L"PowerNL EVH5150III", 0.5f, -11.5f, 0.0f, {{0, 45, 0.7f, kHighPass}},
         {{3, 1700, 3.5f, kLowShelf},
          {2.3f, 290, 4.2f, kLowShelf},
          {-2, 85, 2.5f, kLowShelf},
          {-0.6f, 466, 1, kPeaking},
          {5, 14000, 2.3f, kHighShelf},
          {1.2f, 11500, 1.2f, kPeaking},
          {15, 16000, 4, kHighShelf},
          {3, 16300, 1.6f, kPeaking},
          {8, 16000, 4, kPeaking}},
         {0, 0, 5, 10, 0, -0.8f, 0.25f, 0.001f, 0, 0.15f, 0.6f, 1, 0, 0.3f, 0.1f, 0.26f, 0, 0, 0.5f, 0, 0}},
        {53, L"PowerNL B15", -15.5f, -9.5f, 0.0f, {}, {},
         {0, 0, 5, 10, 0, -0.8f, 0.25f, 0, 0, 0, 1, 1.1f, 0, 0, 0, 0, 1, 0, 0.5f, -3, 0}},
        {56, L"PowerNL LittleMarkTube", -27.5f, 2.5f, 0.0f, {}, {{9, 3500, 3.2f, kHighShelf}},
         {0, 0, 5, 10, 0, 0, 0, 0, 0, 0, 1, 1.1f, 0, 0.65f, 0.8f, 0.65f, 1, 0, 0.5f, -3, 0}},
        {59, L"PowerNL AC Sim", -9.5f, 8.5f, 0.0f, {},
         // +20 and +30 dB as the amp's table reads: a decimal slip, played as +2 and +3 dB.
         {{2, 200, 3, kLowShelf}, {3, 1000, 2, kHighShelf}},
         {0, 0, 5, 10, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0.75f, 0.5f, 1, 0, 0, 0, 0.5f}},
    };
    return rows;
}

void expectFilters(int count, const PowerTubeFilter* actual, const std::vector<PowerTubeFilter>& expected)
{
    // A wrong count ends this function before the loop can index beyond the filters in use. The
    // assertion leaves only this helper, so the caller goes on to its remaining checks.
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "filter " << i);
        // Exact comparison works because the table and the expectations hold the same float
        // constants, with no arithmetic in between.
        EXPECT_EQ(actual[i].gainDb, expected[i].gainDb);
        EXPECT_EQ(actual[i].freqHz, expected[i].freqHz);
        EXPECT_EQ(actual[i].q, expected[i].q);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
    }
}

TEST(PowerTubeTypes, GivenRowsAreExact)
{
    for (const GivenRow& g : givenRows()) {
        SCOPED_TRACE(::testing::Message() << "type " << g.type);
        const PowerTubeType& t = kPowerTubeTypes[static_cast<size_t>(g.type)];
        EXPECT_EQ(std::wstring(t.name), g.name);
        // Type 8 is the one row with stage type 1.
        EXPECT_EQ(t.stageType, g.type == 8 ? 1 : 0);
        EXPECT_EQ(t.preGainConstDb, g.preConstDb);
        EXPECT_EQ(t.postGainConstDb, g.postConstDb);
        EXPECT_EQ(t.preGainDb, 0.0f);
        EXPECT_EQ(t.postGainDb, g.postGainDb);
        // From here to the low-pass check, the values are common to all the given rows.
        EXPECT_EQ(t.postHighPassHz, 10.0f);
        EXPECT_TRUE(t.postHighPassOn);
        EXPECT_FALSE(t.postLowPassOn);
        expectFilters(t.numEqBands, t.eqBands.data(), g.eq);
        expectFilters(t.numPostFilters, t.postFilters.data(), g.post);
        // Compares all 21 parameters in one step, so a failure reports the whole array and not a
        // single index.
        EXPECT_EQ(t.parameters, g.params);
    }
}

TEST(PowerTubeTypes, NamesFollowTheTypeList)
{
    // The position in this list is the type number. Too many names would fail to compile, but too
    // few would leave null pointers at the end for the loop to compare, so the list must grow with
    // the table.
    const wchar_t* names[kNumPowerTubeTypes] = {
        L"PowerNL Custom", L"PowerNL JC120", L"PowerNL DC30", L"PowerNL Plexi100", L"PowerNL BB1962",
        L"PowerNL JCM800", L"PowerNL TweedBassman", L"PowerNL TwinReverb", L"PowerNL VibroChamp",
        L"PowerNL TweedDeluxe", L"PowerNL VH4", L"PowerNL MarkIIc+", L"PowerNL XTC100", L"PowerNL 6505",
        L"PowerNL JUBILEE", L"PowerNL AC15", L"PowerNL DeluxeReverb", L"PowerNL Rockerverb100MKII",
        L"PowerNL MarkV CH3 MarkIV", L"PowerNL SLO Mini", L"PowerNL Archon", L"PowerNL BE100",
        L"PowerNL Dual Rectifier", L"PowerNL EVH5150III", L"PowerNL Cyclops", L"PowerNL CyborgParadise",
        L"PowerNL PlasmaHammer", L"PowerNL JTM45", L"PowerNL Bassman50 Normal", L"PowerNL Bassman50 Bass",
        L"PowerNL DualShowman", L"PowerNL Sunn100S", L"PowerNL HiwattDR103", L"PowerNL SoundCity100",
        L"PowerNL LonestarCrunch", L"PowerNL Route66", L"PowerNL Z Wreck", L"PowerNL SuperReverb",
        L"PowerNL DumbleODS", L"PowerNL Laney GH50R", L"PowerNL FireBall100", L"PowerNL VHT Pitbull",
        L"PowerNL ENGL Invader", L"PowerNL SwitchBlade", L"PowerNL TwoRockSP50", L"PowerNL Pushing Tweed",
        L"PowerNL SoloStar", L"PowerNL CleanMaster", L"PowerNL Satan", L"PowerNL AD30",
        L"PowerNL SuperSonic", L"PowerNL AggresisveVane", L"PowerNL CrunchyVane", L"PowerNL B15",
        L"PowerNL SVTVR", L"PowerNL TTE500", L"PowerNL LittleMarkTube", L"PowerNL Hammer500",
        L"PowerNL GK800RB", L"PowerNL AC Sim", L"PowerNL AC Flat", L"PowerNL AC KB", L"PowerNL AC Loudbox",
        L"PowerNL AC AER60", L"PowerNL LonestarClean", L"PowerNL EVH5150IIIV2", L"PowerNL SwitchBladeV2",
        L"PowerNL EVH5150IIIV4", L"PowerNL EVH5150IIIV5", L"PowerNL Dual RectifierV2",
        L"PowerNL EVH5150IIIV7", L"PowerNL EVH5150IIIV8", L"PowerNL SLO MiniV2", L"PowerNL ArchonV2",
        L"PowerNL VH4V2", L"PowerNL MarkV CH3 MarkIVV2", L"PowerNL Rockerverb100MKIIV2",
        L"PowerNL XTC100 Red", L"PowerNL Dual RectifierV3", L"PowerNL EVH5150IIIV9", L"PowerNL SLO MiniV3",
        L"PowerNL ArchonV3"};
    // Converting the table's name to std::wstring makes this a comparison of text; two raw
    // pointers would be compared by address.
    for (int t = 0; t < kNumPowerTubeTypes; ++t)
        EXPECT_EQ(std::wstring(kPowerTubeTypes[static_cast<size_t>(t)].name), names[t]) << t;
}

// Membership test for the short lists of type numbers that are exceptions to a rule, and for sets
// of allowed whole values.
bool in(int t, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), t) != list.end();
}

// Indexes into the parameter block (parameter i is entry i - 6).
enum { kCurveSE, kCurvePP, kPreDC, kPostDC, kFixedBias, kDynBias, kBiasLimit, kPiType, kPiGain, kPiMix,
       kPiLowPass, kLowExp, kCrossover, kLowLv, kMidLv, kHighLv, kEnhance, kEnhanceGain, kEnhanceRange,
       kTight, kLowCut };

// Expresses the table as rules with exceptions: most fields have a common value or range, and the
// listed type numbers deviate. Changing a row on purpose means updating its exception here, and
// often a count or an extreme in the table-wide test as well.
TEST(PowerTubeTypes, EveryRowKeepsTheTableRules)
{
    for (int t = 0; t < kNumPowerTubeTypes; ++t) {
        SCOPED_TRACE(::testing::Message() << "type " << t);
        const PowerTubeType& r = kPowerTubeTypes[static_cast<size_t>(t)];
        // Parameters are read by the enum above. kTight, for example, is entry 19 and therefore
        // parameter 25.
        const Params& p = r.parameters;
        EXPECT_EQ(r.stageType, t == 8 ? 1 : 0);
        // The two curve entries must agree, which is why the table-wide test can count just one of
        // them.
        EXPECT_EQ(p[kCurveSE], p[kCurvePP]);
        EXPECT_TRUE(p[kCurveSE] == 0.0f || p[kCurveSE] == 0.001f);
        EXPECT_GE(r.preGainConstDb, -33.5f);
        EXPECT_LE(r.preGainConstDb, 27.5f);
        EXPECT_GE(r.postGainConstDb, -20.5f);
        EXPECT_LE(r.postGainConstDb, 8.5f);
        EXPECT_EQ(r.preGainDb, in(t, {46, 47}) ? 4.0f : 0.0f);
        // Zero is the normal post gain and the branches name the deviations: type 27 expects -6
        // dB, and type 8 expects the same 1 dB as its given row.
        float postDb = 0.0f;
        if (in(t, {1, 8}))
            postDb = 1.0f;
        else if (t == 7)
            postDb = 1.5f;
        else if (t == 27)
            postDb = -6.0f;
        else if (in(t, {35, 36}))
            postDb = -2.0f;
        else if (t == 38)
            postDb = -3.0f;
        else if (t == 52)
            postDb = 2.0f;
        EXPECT_EQ(r.postGainDb, postDb);
        EXPECT_TRUE(in(static_cast<int>(r.postHighPassHz), {10, 20, 30, 60}));
        // The high-pass is off for exactly types 18 and 75, which the name list shows as two
        // versions of one model.
        EXPECT_EQ(r.postHighPassOn, !in(t, {18, 75}));
        // The cutoff is checked only when the filter is on; a row with it off may hold any
        // frequency.
        if (r.postLowPassOn) {
            EXPECT_GE(r.postLowPassHz, 5000.0f);
            EXPECT_LE(r.postLowPassHz, 7500.0f);
        }
        EXPECT_LE(r.numEqBands, 2);
        EXPECT_GE(r.numPostFilters, 0);
        EXPECT_LE(r.numPostFilters, 9);
        // Only the entries within the row's count are examined, so unused entries at the end of
        // the array are left unchecked.
        for (int f = 0; f < r.numPostFilters; ++f) {
            const PowerTubeFilter& post = r.postFilters[static_cast<size_t>(f)];
            // Low-pass is not among the kinds allowed here; a row's low-pass is described by the
            // separate postLowPass fields.
            EXPECT_TRUE(in(post.kind, {kPeaking, kLowShelf, kHighShelf, kHighPass}));
            EXPECT_GE(post.freqHz, 30.0f);
            EXPECT_LE(post.freqHz, 19500.0f);
        }
        EXPECT_TRUE(in(static_cast<int>(p[kPreDC]), {5, 10, 30, 40, 60}));
        EXPECT_TRUE(in(static_cast<int>(p[kPostDC]), {10, 20, 30}));
        EXPECT_EQ(p[kFixedBias], 0.0f);
        // These types have neither dynamic bias nor a bias limit. Type 8 is not among them: it has
        // a weaker bias of -0.1 but keeps the usual limit of 0.25.
        const bool linear = in(t, {56, 59, 60, 61, 62, 63});
        EXPECT_EQ(p[kDynBias], t == 8 ? -0.1f : linear ? 0.0f : -0.8f);
        EXPECT_EQ(p[kBiasLimit], linear ? 0.0f : 0.25f);
        // Works in both directions: type 1 must have 0.002, and no other type may.
        EXPECT_EQ(p[kPiType] == 0.002f, t == 1);
        EXPECT_TRUE(p[kPiType] == 0.0f || p[kPiType] == 0.001f || p[kPiType] == 0.002f);
        EXPECT_TRUE(p[kPiGain] == 0.0f || p[kPiGain] == 0.3f || p[kPiGain] == 0.6f);
        EXPECT_GE(p[kPiMix], 0.0f);
        EXPECT_LE(p[kPiMix], 0.5f);
        EXPECT_GE(p[kPiLowPass], 0.4f);
        EXPECT_LE(p[kPiLowPass], 1.0f);
        EXPECT_GE(p[kLowExp], 1.0f);
        EXPECT_LE(p[kLowExp], 1.15f);
        EXPECT_EQ(p[kCrossover], 0.0f);
        for (int level : {kLowLv, kMidLv, kHighLv}) {
            EXPECT_GE(p[static_cast<size_t>(level)], 0.0f);
            EXPECT_LE(p[static_cast<size_t>(level)], 1.0f);
        }
        // Types 53 to 63 have the enhance entry set to 1. Within them, 59 to 63 also have a range
        // of 0, while 53 to 58 keep the common 0.5.
        EXPECT_EQ(p[kEnhance], t >= 53 && t <= 63 ? 1.0f : 0.0f);
        EXPECT_EQ(p[kEnhanceGain], 0.0f);
        // The range is checked even where enhance is 0, so most of those rows still have to hold
        // 0.5. Types 7 and 37 expect 1 and type 47 expects 0.75.
        float range = t >= 59 && t <= 63 ? 0.0f : 0.5f;
        if (in(t, {7, 37}))
            range = 1.0f;
        else if (t == 47)
            range = 0.75f;
        EXPECT_EQ(p[kEnhanceRange], range);
        // The first matching condition wins: type 42 expects -4.5, the listed types -3 and the
        // rest 0. Type 11 is in this list and the next, matching the -3 and 0.5 that end its given
        // row.
        EXPECT_EQ(p[kTight], t == 42 ? -4.5f : in(t, {11, 41, 44, 48, 53, 54, 55, 56, 57, 58}) ? -3.0f : 0.0f);
        EXPECT_EQ(p[kLowCut], t == 42 ? 0.3f : in(t, {11, 41, 43, 44, 49, 52, 59, 64}) ? 0.5f : 0.0f);
    }
}

TEST(PowerTubeTypes, TableWideCountsAndRanges)
{
    // Counts the rows that satisfy a predicate; the auto parameter lets each call pass a different
    // lambda.
    auto count = [](auto pred) {
        int n = 0;
        for (const PowerTubeType& r : kPowerTubeTypes)
            n += pred(r) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.parameters[kCurvePP] == 0.0f; }), 47);
    // The two curve counts cover the whole table: 47 + 35 = 82 rows.
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.parameters[kCurvePP] == 0.001f; }), 35);
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.postHighPassHz == 10.0f; }), 68);
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.postLowPassOn; }), 15);
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.numEqBands > 0; }), 17);
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.parameters[kPreDC] == 5.0f; }), 60);
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.parameters[kPostDC] == 10.0f; }), 75);
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.parameters[kPiType] == 0.0f; }), 47);
    // 47 + 34 is 81, one short of the table size. The remaining row is type 1, with 0.002.
    EXPECT_EQ(count([](const PowerTubeType& r) { return r.parameters[kPiType] == 0.001f; }), 34);

    // Zero works as a start for the gains because their minimum is negative and their maximum
    // positive. Frequencies are positive, so the minimum must start high or it would stay at 0.
    float minPre = 0, maxPre = 0, minPost = 0, maxPost = 0, minFreq = 1e9f, maxFreq = 0;
    std::set<float> preDc, piGains;
    for (const PowerTubeType& r : kPowerTubeTypes) {
        minPre = std::min(minPre, r.preGainConstDb);
        maxPre = std::max(maxPre, r.preGainConstDb);
        minPost = std::min(minPost, r.postGainConstDb);
        maxPost = std::max(maxPost, r.postGainConstDb);
        preDc.insert(r.parameters[kPreDC]);
        piGains.insert(r.parameters[kPiGain]);
        // Stopping at the row's own count keeps unused array entries from affecting the lowest and
        // highest frequency.
        for (int f = 0; f < r.numPostFilters; ++f) {
            minFreq = std::min(minFreq, r.postFilters[static_cast<size_t>(f)].freqHz);
            maxFreq = std::max(maxFreq, r.postFilters[static_cast<size_t>(f)].freqHz);
        }
    }
    // The row test only shows that values stay within these limits. Equality here shows that some
    // row actually reaches each one, so the limits cannot be looser than the data.
    EXPECT_EQ(minPre, -33.5f);
    EXPECT_EQ(maxPre, 27.5f);
    EXPECT_EQ(minPost, -20.5f);
    EXPECT_EQ(maxPost, 8.5f);
    EXPECT_EQ(minFreq, 30.0f);
    EXPECT_EQ(maxFreq, 19500.0f);
    // Comparing sets requires each listed value to occur in at least one row, as well as ruling
    // out others.
    EXPECT_EQ(preDc, (std::set<float>{5, 10, 30, 40, 60}));
    EXPECT_EQ(piGains, (std::set<float>{0.0f, 0.3f, 0.6f}));
}

} // namespace

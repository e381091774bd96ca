/*
 * Maps plain integers to constant guitar data: a target row by pickup position and target, its
 * display name, or a default pickup response. The lookups read immutable tables, so they share no
 * changing state and can run in any order. They treat bad numbers differently: guitarTarget
 * clamps, guitarTargetName returns an error text and defaultFreqResponse returns null. Default
 * responses go through families of three pointers, which lets several instrument types reuse one
 * family.
 */
#include "GuitarModeling/GuitarTargetTables.h"

#include <algorithm>
#include <array>

namespace {

// Order matters: the same target number picks a name here and a row in the three target tables.
// Dropping an entry would still compile and leave a null pointer at the end.
constexpr std::array<const char*, kGuitarTargetCount> kTargetNames{
    "Suhr Strat",
    "Suhr JM Pro",
    "LP 57'",
    "StarPlayerTV",
    "ESP eclipse",
    "ESP horizon",
    "Strat Dorsk",
    "Strat Rosewood",
    "Strat Sunburst",
    "Tele 52",
    "ES335 1963",
    "ES335 CS",
    "Gretsch G6122",
    "Jackson KV",
    "Twave",
    "Jazzmaster",
    "Musicman",
    "PRS24 CS",
    "PRS22 CS",
    "Strat VTQ2",
    "Monterey Pop Strat",
    "Tavo Telvren Signature Strat",
    "Dingwall Combution Bass",
    "Fender Precision Bass",
    "D type Acoustic Guitar",
    "OM type Acoustic Guitar",
};

// A family's neck, middle and bridge arrays.
using Family = std::array<const float*, kGuitarPositionCount>;

constexpr Family kSSingle{kDefaultFreqResponse_SType_NeckSingle, kDefaultFreqResponse_SType_MidSingle,
                          kDefaultFreqResponse_SType_BridgeSingle};
constexpr Family kTSingle{kDefaultFreqResponse_TType_NeckSingle, kDefaultFreqResponse_TType_MidSingle,
                          kDefaultFreqResponse_TType_BridgeSingle};
constexpr Family kTHumbucker{kDefaultFreqResponse_TType_NeckHumbucker, kDefaultFreqResponse_TType_MidHumbucker,
                             kDefaultFreqResponse_TType_BridgeHumbucker};
constexpr Family kJMHumbucker{kDefaultFreqResponse_JMType_NeckHumbucker, kDefaultFreqResponse_JMType_MidHumbucker,
                              kDefaultFreqResponse_JMType_BridgeHumbucker};
constexpr Family kLPHumbucker{kDefaultFreqResponse_LPType_NeckHumbucker, kDefaultFreqResponse_LPType_MidHumbucker,
                              kDefaultFreqResponse_LPType_BridgeHumbucker};
constexpr Family kSGHumbucker{kDefaultFreqResponse_SGType_NeckHumbucker, kDefaultFreqResponse_SGType_MidHumbucker,
                              kDefaultFreqResponse_SGType_BridgeHumbucker};
constexpr Family k35Humbucker{kDefaultFreqResponse_35Type_NeckHumbucker, kDefaultFreqResponse_35Type_MidHumbucker,
                              kDefaultFreqResponse_35Type_BridgeHumbucker};
constexpr Family kHHHumbucker{kDefaultFreqResponse_HHType_NeckHumbucker, kDefaultFreqResponse_HHType_MidHumbucker,
                              kDefaultFreqResponse_HHType_BridgeHumbucker};
constexpr Family kHHHSingle{kDefaultFreqResponse_HHHType_NeckSingle, kDefaultFreqResponse_HHHType_MidSingle,
                            kDefaultFreqResponse_HHHType_BridgeSingle};
constexpr Family kHSHSingle{kDefaultFreqResponse_HSHType_NeckSingle, kDefaultFreqResponse_HSHType_MidSingle,
                            kDefaultFreqResponse_HSHType_BridgeSingle};
constexpr Family kHSHHumbucker{kDefaultFreqResponse_HSHType_NeckHumbucker, kDefaultFreqResponse_HSHType_MidHumbucker,
                               kDefaultFreqResponse_HSHType_BridgeHumbucker};
// Serves as the single-coil half of six instrument types (2, 3, 4, 6, 10 and 11), so a change here
// reaches all of them.
constexpr Family kVSingle{kDefaultFreqResponse_VType_NeckSingle, kDefaultFreqResponse_VType_MidSingle,
                          kDefaultFreqResponse_VType_BridgeSingle};
constexpr Family kVHumbucker{kDefaultFreqResponse_VType_NeckHumbucker, kDefaultFreqResponse_VType_MidHumbucker,
                             kDefaultFreqResponse_VType_BridgeHumbucker};

// Per instrument type of the instrument list: the single-coil family, then
// the humbucker family.
constexpr std::array<std::array<const Family*, 2>, 12> kDefaultFamilies{{
    {&kSSingle, &kHSHHumbucker},
    {&kTSingle, &kTHumbucker},
    {&kVSingle, &kJMHumbucker},
    {&kVSingle, &kLPHumbucker},
    {&kVSingle, &kSGHumbucker},
    {&kHHHSingle, &k35Humbucker},
    {&kVSingle, &kHHHumbucker},
    {&kHHHSingle, &kHSHHumbucker},
    {&kHSHSingle, &kHSHHumbucker},
    {&kHSHSingle, &kHSHHumbucker},
    {&kVSingle, &kVHumbucker},
    {&kVSingle, &kVHumbucker},
}};

} // namespace

const GuitarTargetEntry& guitarTarget(int position, int target)
{
    static constexpr std::array<const GuitarTargetEntry*, kGuitarPositionCount> tables{
        NeckTargetTable, MidTargetTable, BridgeTargetTable};
    // Clamping gives a row for any input: target 40 gives row 25, position -1 the neck table.
    const int p = std::clamp(position, 0, kGuitarPositionCount - 1);
    const int t = std::clamp(target, 0, kGuitarTargetCount - 1);
    return tables[static_cast<size_t>(p)][t];
}

const char* guitarTargetName(int target)
{
    // No clamping here: target 26 gives the error text, although guitarTarget would return row 25
    // for it.
    if (target < 0 || target >= kGuitarTargetCount)
        return "target error";
    return kTargetNames[static_cast<size_t>(target)];
}

const float* defaultFreqResponse(int index)
{
    if (index < kDefaultResponseFirstIndex || index > kDefaultResponseLastIndex)
        return nullptr;
    const int d = index - kDefaultResponseFirstIndex;
    // Six entries per type, three per pickup kind. Index 47 gives d = 44, so type 7, kind (44 % 6)
    // / 3 = 0 and position 44 % 3 = 2: the bridge entry of kHHHSingle.
    const int type = d / 6;
    const int kind = (d % 6) / 3;
    const int position = d % 3;
    return (*kDefaultFamilies[static_cast<size_t>(type)][static_cast<size_t>(kind)])[static_cast<size_t>(position)];
}

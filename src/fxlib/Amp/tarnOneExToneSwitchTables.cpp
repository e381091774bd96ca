// The sixteen extra tone switches: the filters and output level of each
// engaged position.
#include "Amp/tarnOneExToneSwitch.h"

namespace {

constexpr int PK = kPeaking;
constexpr int LS = kLowShelf;
constexpr int HS = kHighShelf;

// A row holds a counter, the filter kind, gain in dB, frequency in Hz and Q. The counter starts at
// 0 and rises by one within each array.
constexpr ExSwitchFilter brightJC120[] = {{0, HS, 3, 2100, 1.9f}};
constexpr ExSwitchFilter preEQ2XTC100[] = {{0, PK, -10.8f, 470, 0.25f}, {1, HS, -2.25f, 3000, 2.7f}};
constexpr ExSwitchFilter deepSLO[] = {{0, LS, 4.2f, 300, 3}, {1, PK, -0.3f, 1000, 0.8f}};
constexpr ExSwitchFilter brightArchon[] = {{0, HS, 4, 5030, 4}};
// The three positions differ only in the gain of one 400 Hz low shelf: -6, 0 and -3 dB. The 0 dB
// shelf of position 2 is flat, so the cut does not grow with the position number.
constexpr ExSwitchFilter tightBE100Position1[] = {{0, LS, -6, 400, 4}};
constexpr ExSwitchFilter tightBE100Position2[] = {{0, LS, 0, 400, 4}};
constexpr ExSwitchFilter tightBE100Position3[] = {{0, LS, -3, 400, 4}};
constexpr ExSwitchFilter brightCyborgParadise[] = {{0, HS, 8, 1600, 1.9f}, {1, LS, -0.2f, 1000, 3}};
constexpr ExSwitchFilter deepBassman50[] = {{0, HS, 10, 110, 3.5f}, {1, HS, -7, 750, 3.3f}};
constexpr ExSwitchFilter midBoostSunn100S[] = {{0, PK, 6, 670, 0.5f}};
constexpr ExSwitchFilter deepDumbleODS[] = {{0, LS, 0.18f, 60, 2.2f}, {1, PK, -0.93f, 935, 0.7f}};
constexpr ExSwitchFilter jazzDumbleODS[] = {
    {0, LS, -2.1f, 1750, 2.2f}, {1, PK, -0.5f, 370, 0.75f}, {2, PK, -2.7f, 40, 0.8f}, {3, PK, 0.3f, 150, 0.8f}};
// The two amplifiers' tight switches cut the same low end.
constexpr ExSwitchFilter tightLowCut[] = {{0, LS, -25, 150, 2.5f}};
constexpr ExSwitchFilter vintageDualRect[] = {{0, PK, 3, 800, 1}, {1, HS, -2, 5000, 4}};
constexpr ExSwitchFilter midFocusEVH5150III[] = {{0, PK, 4, 800, 1.2f}};
constexpr ExSwitchFilter boostXTC100[] = {{0, LS, 5.5f, 30, 2.5f}, {1, HS, -0.6f, 1000, 3}, {2, HS, 4.3f, 10500, 1.8f}};

// No filters and a level of 0. It fills the second and third settings of the rows marked false,
// and in Cut BE100 it is the middle setting, between -6 and -10.
constexpr ExSwitchSetting none{{}, 0.0f};

// The row order is the index exSwitchType() takes, so a row put in the middle renumbers those
// after it. Surplus rows fail to compile; missing ones leave empty entries at the end.
constexpr ExSwitchType types[kNumExSwitchTypes] = {
    {L"Bright JC120", false, {brightJC120, 0}, none, none},
    {L"PreEQ2 XTC100", false, {preEQ2XTC100, 0}, none, none},
    {L"Deep SLO", false, {deepSLO, 0}, none, none},
    {L"Bright Archon", false, {brightArchon, 0}, none, none},
    {L"Cut BE100", true, {{}, -6}, none, {{}, -10}},
    {L"Tight BE100", true, {tightBE100Position1, 0}, {tightBE100Position2, 0}, {tightBE100Position3, 0}},
    {L"Bright CyborgParadise", false, {brightCyborgParadise, 0}, none, none},
    {L"Deep Bassman50", false, {deepBassman50, 0}, none, none},
    {L"MidBoost Sunn100S", false, {midBoostSunn100S, 0}, none, none},
    {L"Deep DumbleODS", false, {deepDumbleODS, -0.42f}, none, none},
    {L"Jazz DumbleODS", false, {jazzDumbleODS, -3}, none, none},
    {L"Tight Dual Rect", false, {tightLowCut, 0}, none, none},
    {L"Vintage Dual Rect", false, {vintageDualRect, -3}, none, none},
    {L"Tight EVH5150III", false, {tightLowCut, 0}, none, none},
    {L"MidFocus EVH5150III", false, {midFocusEVH5150III, 0}, none, none},
    {L"Boost XTC100", false, {boostXTC100, 11.22f}, none, none},
};

} // namespace

// The index goes straight into the table, so it must lie in 0 to kNumExSwitchTypes - 1. The
// returned reference stays valid for the whole run.
const ExSwitchType& exSwitchType(int index)
{
    return types[index];
}

/*
 * Drives a parameter frame from small constant tables and records what it hands to the effect. A
 * set value is first held or replaced according to the storage rule, then stored, then applied
 * once, so the tests compare the stored value with the recorded one. Texts, value lists and tapers
 * are read from the same table entries. An index outside the table changes nothing and gets
 * default answers.
 */
#include "Common/FxFrame.h"

#include "Common/Taper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* kOnOff[] = {L"OFF", L"ON"};
constexpr const wchar_t* kModes[] = {L"Clean", L"Crunch", L"Lead"};
constexpr float kModeValues[] = {0.0f, 0.001f, 0.002f};

std::wstring hertzText(float value)
{
    return std::to_wstring(static_cast<int>(value)) + L"Hz";
}

// Entries that give no lo and hi range from 0 to 1. The two switches differ in their label rule so
// that their texts part exactly at 0.5. The tests address entries by position, so a reordering
// changes their meaning.
constexpr FxParam kParams[] = {
    {.name = "Drive", .defaultValue = 0.25f, .taper = 0},
    switchParam("Boost", 1.0f, kOnOff),
    switchParam("Bright", 0.0f, kOnOff, LabelRule::FromHalf),
    {.name = "Mode", .labels = kModes, .labelRule = LabelRule::Choice, .choices = kModeValues},
    {.name = "Corner", .defaultValue = 500.0f, .text = hertzText, .lo = 20.0f, .hi = 20000.0f},
};

// Records what the frame applies, in order.
class TableFx : public FxFrame {
public:
    // A span does not own its entries; both tables passed here are constants with static lifetime,
    // so they outlive the effect.
    explicit TableFx(Storage storage = Storage::Bounded, std::span<const FxParam> params = kParams)
        : FxFrame(params, storage)
    {
    }
    using FxFrame::applyDefaults;
    using FxFrame::reapply;
    using FxFrame::reapplyAll;
    using FxFrame::storeValue;
    using FxFrame::tapered;

    // Index and value of each call, oldest first; tests clear it to look at a single step.
    std::vector<std::pair<int, float>> applied;

private:
    // A base constructor cannot reach this override, which is why the defaults are applied by a
    // separate call once the object is complete.
    void applyParameter(int index, float value) override { applied.emplace_back(index, value); }
};

TEST(FxFrame, DefaultsAreStoredAtOnceAndAppliedInIndexOrder)
{
    TableFx fx;
    EXPECT_EQ(fx.getNumParameters(), 5);
    EXPECT_TRUE(fx.applied.empty());
    EXPECT_EQ(fx.getParameter(4), 500.0f);
    fx.applyDefaults();
    const std::vector<std::pair<int, float>> expected = {{0, 0.25f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, 500.0f}};
    EXPECT_EQ(fx.applied, expected);
    fx.applied.clear();
    // The order of the list is kept, and 9, which has no table entry, is skipped.
    fx.reapply({4, 0, 9});
    EXPECT_EQ(fx.applied, (std::vector<std::pair<int, float>>{{4, 500.0f}, {0, 0.25f}}));
}

TEST(FxFrame, StoredValuesAreHeldToTheRangeAndNaNStoresItsLowEnd)
{
    const struct {
        // Infinity is held to the high end like other large values, but NaN goes to the low end:
        // 20 for the corner, 0 for the drive.
        int index;
        float set, stored;
    } rows[] = {{0, 1.5f, 1.0f},       {0, -0.5f, 0.0f},         {0, NAN, 0.0f},  {4, 5.0f, 20.0f},
                {4, 30000.0f, 20000.0f}, {4, INFINITY, 20000.0f}, {4, NAN, 20.0f}, {4, 1000.0f, 1000.0f}};
    for (const auto& row : rows) {
        TableFx fx;
        fx.setParameter(row.index, row.set);
        EXPECT_EQ(fx.getParameter(row.index), row.stored) << row.index << " set to " << row.set;
        ASSERT_EQ(fx.applied.size(), 1u);
        // The effect gets the held value, not the one passed in, so sound and stored state agree.
        EXPECT_EQ(fx.applied[0].second, row.stored);
    }
}

TEST(FxFrame, AnEffectThatStoresValuesAsGivenGetsThemUnheld)
{
    // For the range 20 to 20000 these lie below, below and above, so holding would alter each of
    // them.
    for (float v : {1.5f, -0.5f, 30000.0f}) {
        TableFx fx(Storage::AsGiven);
        fx.setParameter(4, v);
        EXPECT_EQ(fx.getParameter(4), v);
        ASSERT_EQ(fx.applied.size(), 1u);
        EXPECT_EQ(fx.applied[0].second, v);
    }
    TableFx fx(Storage::AsGiven);
    fx.setParameter(0, NAN);
    // NaN compares unequal to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(fx.getParameter(0)));
}

TEST(FxFrame, AnEffectThatTakesNaNAsTheDefaultStoresAndAppliesTheDefault)
{
    TableFx fx(Storage::NanAsDefault);
    fx.setParameter(4, 30000.0f);
    EXPECT_EQ(fx.getParameter(4), 30000.0f) << "other values are stored as given";
    fx.setParameter(4, NAN);
    EXPECT_EQ(fx.getParameter(4), 500.0f);
    ASSERT_EQ(fx.applied.size(), 2u);
    EXPECT_EQ(fx.applied[1].second, 500.0f);
}

TEST(FxFrame, ABoundedEffectThatTakesNaNAsTheDefaultHoldsOtherValuesToTheRange)
{
    // The NaN row must give the default 500, not the low end 20 that plain bounded storage gives.
    const struct {
        float set, stored;
    } rows[] = {{NAN, 500.0f}, {5.0f, 20.0f}, {INFINITY, 20000.0f}, {1000.0f, 1000.0f}};
    for (const auto& row : rows) {
        TableFx fx(Storage::BoundedNanAsDefault);
        fx.setParameter(4, row.set);
        EXPECT_EQ(fx.getParameter(4), row.stored) << "set to " << row.set;
        ASSERT_EQ(fx.applied.size(), 1u);
        EXPECT_EQ(fx.applied[0].second, row.stored);
    }
}

// A storage rule in an entry takes precedence over the one given to the constructor; the first
// entry has none and follows the constructor.
constexpr FxParam kMixedParams[] = {
    {.name = "Knob", .defaultValue = 0.5f},
    {.name = "Profile", .defaultValue = 0.25f, .storage = Storage::AsGiven},
    {.name = "Level", .defaultValue = 0.5f, .storage = Storage::BoundedNanAsDefault},
};

TEST(FxFrame, AParameterThatDeclaresItsStorageIsStoredItsOwnWay)
{
    TableFx fx(Storage::Bounded, kMixedParams);
    const struct {
        int index;
        float set, stored;
    } rows[] = {{0, 1.5f, 1.0f}, {0, NAN, 0.0f}, {1, 1.5f, 1.5f}, {1, -3.0f, -3.0f}, {2, 1.5f, 1.0f}, {2, NAN, 0.5f}};
    for (const auto& row : rows) {
        fx.setParameter(row.index, row.set);
        EXPECT_EQ(fx.getParameter(row.index), row.stored) << row.index << " set to " << row.set;
        // One effect serves all the rows, so the newest record is the one to compare.
        EXPECT_EQ(fx.applied.back(), std::make_pair(row.index, row.stored));
    }
    fx.setParameter(1, NAN);
    EXPECT_TRUE(std::isnan(fx.getParameter(1)));
}

TEST(FxFrame, ASharedEffectStoresAsGivenAndRewritesValuesWithoutApplyingThem)
{
    TableFx fx(Storage::Shared);
    fx.setParameter(4, 30000.0f);
    EXPECT_EQ(fx.getParameter(4), 30000.0f);
    // Writes the stored value without telling the effect; index 7 is outside the table and is
    // dropped.
    fx.storeValue(0, 0.75f);
    fx.storeValue(7, 0.5f);
    EXPECT_EQ(fx.getParameter(0), 0.75f);
    EXPECT_EQ(fx.getParameter(7), 0.0f);
    EXPECT_EQ(fx.applied, (std::vector<std::pair<int, float>>{{4, 30000.0f}}));
    fx.applied.clear();
    // The rewritten 0.75 reaches the effect only now, together with the other stored values in
    // index order, and 30000 still goes out unheld.
    fx.reapplyAll();
    const std::vector<std::pair<int, float>> expected = {{0, 0.75f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, 30000.0f}};
    EXPECT_EQ(fx.applied, expected);
}

TEST(FxFrame, TaperedValuesGoThroughTheDeclaredLaw)
{
    TableFx fx;
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.tapered(0), Taper::law(0, 0.5f));
    // Guards the check above: if the law left 0.5 unchanged, a skipped taper would pass.
    EXPECT_NE(fx.tapered(0), 0.5f);
    EXPECT_EQ(fx.tapered(4), 500.0f) << "no taper declared";
}

TEST(FxFrame, IndexesOutsideTheCountAreIgnored)
{
    TableFx fx;
    // With five entries, 5 is the first index past the end. Such a parameter reads as 0, while its
    // text and range fall back to the defaults, so 0.35 still reads 3.5.
    for (int index : {-1, 5, 1000}) {
        fx.setParameter(index, 0.7f);
        EXPECT_EQ(fx.getParameter(index), 0.0f);
        EXPECT_EQ(fx.getParameterText(index, 0.35f), L"3.5");
        EXPECT_EQ(fx.getParameterTypeAndValueList(index), (DravikLib::IFxCommon::TypeAndValueList{0, {0.0f, 1.0f}}));
    }
    EXPECT_TRUE(fx.applied.empty());
}

TEST(FxFrame, TextsAndTypeListsComeFromTheTable)
{
    TableFx fx;
    // At exactly 0.5 the first switch is still OFF and the FromHalf one already ON. NaN parts them
    // the same way, OFF and ON. For the choices, NaN gives the first label, and 0.7, beyond the
    // last value, gives the last.
    const struct {
        int index;
        float value;
        const wchar_t* text;
    } rows[] = {{0, 0.35f, L"3.5"},     {1, 0.5f, L"OFF"},       {1, 0.51f, L"ON"},      {2, 0.49f, L"OFF"},
                {2, 0.5f, L"ON"},       {1, NAN, L"OFF"},        {2, NAN, L"ON"},        {3, 0.0f, L"Clean"},     {3, 0.001f, L"Crunch"}, {3, 0.7f, L"Lead"},
                {3, NAN, L"Clean"},     {4, 440.0f, L"440Hz"}};
    for (const auto& row : rows)
        EXPECT_EQ(fx.getParameterText(row.index, row.value), row.text) << row.index << " at " << row.value;
    // Without a value argument the text is made from the stored value.
    fx.setParameter(3, 0.001f);
    EXPECT_EQ(fx.getParameterText(3), L"Crunch");

    using List = DravikLib::IFxCommon::TypeAndValueList;
    EXPECT_EQ(fx.getParameterTypeAndValueList(0), (List{0, {0.0f, 1.0f}}));
    // The first number tells a stepped parameter (1, followed by its selectable values) from a
    // continuous one (0, followed by the two ends of its range); a switch and a plain knob share
    // the values 0 and 1 and differ only there.
    EXPECT_EQ(fx.getParameterTypeAndValueList(1), (List{1, {0.0f, 1.0f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(3), (List{1, {0.0f, 0.001f, 0.002f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(4), (List{0, {20.0f, 20000.0f}}));
}

} // namespace

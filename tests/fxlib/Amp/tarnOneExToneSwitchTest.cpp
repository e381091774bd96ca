/*
 * Checks a switchable tone effect that has two stored parameters: a type, which selects a set of
 * filter slots, and a value, which selects the switch position. Each test sets one or both, then
 * reads back the engaged state, slots, output gain or texts, and two tests also run audio and
 * compare it with the dry signal. A change to either parameter must refresh the state at once,
 * because nothing is called between setting and reading.
 */
#include "Amp/tarnOneExToneSwitch.h"
#include "fxlib/Amp/AmpTestSupport.h"

#include <gtest/gtest.h>

using amptest::expectSlot;
using amptest::Settings;

namespace {

using Sw = tarnOneExToneSwitch;

// Types are stored as thousandths, so type 12 goes in as 0.012 and all sixteen types fit between 0
// and 0.015.
void setType(Sw& fx, int type)
{
    fx.setParameter(Sw::kType, static_cast<float>(type) / 1000.0f);
}

TEST(ExToneSwitch, NewEffectIsTheBypassedJC120Bright)
{
    Sw fx;
    EXPECT_EQ(fx.getParameterText(Sw::kType), L"Bright JC120");
    EXPECT_FALSE(fx.engaged());
    EXPECT_EQ(fx.getParameterText(Sw::kValue), L"Off");
    amptest::activate(fx);
    // The comparison is exact, so a bypassed effect must reproduce the samples bit for bit; being
    // merely close is not enough.
    EXPECT_EQ(amptest::run(fx, 2048), amptest::dry(2048));
}

TEST(ExToneSwitch, TwoPositionSwitchEngagesAboveHalf)
{
    Sw fx;
    // The threshold is strict: 0.5 still counts as off and 0.51 is on.
    fx.setParameter(Sw::kValue, 0.5f);
    EXPECT_FALSE(fx.engaged());
    EXPECT_FALSE(fx.slot(0).on);
    fx.setParameter(Sw::kValue, 0.51f);
    EXPECT_TRUE(fx.engaged());
    expectSlot(fx.slot(0), kHighShelf, {3, 2100, 1.9f});
    EXPECT_EQ(fx.getParameterText(Sw::kValue), L"On");
}

TEST(ExToneSwitch, EngagedSettingsOfEveryType)
{
    struct Case {
        int type;
        int slot;
        int kind;
        Settings want;
        float outputGain;
    };
    // A type that uses several slots has a row for each slot checked, such as types 1, 6 and 10.
    // Types 4 and 5 are absent because they have three positions. Output gains are linear factors:
    // 0.707946 is 10^(-3/20), or -3 dB, and 3.63915 is about +11.2 dB.
    const Case cases[] = {
        {0, 0, kHighShelf, {3, 2100, 1.9f}, 1.0f},
        {1, 0, kPeaking, {-10.8f, 470, 0.25f}, 1.0f},
        {1, 1, kHighShelf, {-2.25f, 3000, 2.7f}, 1.0f},
        {2, 0, kLowShelf, {4.2f, 300, 3}, 1.0f},
        {3, 0, kHighShelf, {4, 5030, 4}, 1.0f},
        {6, 0, kHighShelf, {8, 1600, 1.9f}, 1.0f},
        {6, 1, kLowShelf, {-0.2f, 1000, 3}, 1.0f},
        {7, 1, kHighShelf, {-7, 750, 3.3f}, 1.0f},
        {8, 0, kPeaking, {6, 670, 0.5f}, 1.0f},
        {9, 1, kPeaking, {-0.93f, 935, 0.7f}, 0.952796f},
        {10, 2, kPeaking, {-2.7f, 40, 0.8f}, 0.707946f},
        {10, 3, kPeaking, {0.3f, 150, 0.8f}, 0.707946f},
        {11, 0, kLowShelf, {-25, 150, 2.5f}, 1.0f},
        {12, 1, kHighShelf, {-2, 5000, 4}, 0.707946f},
        {13, 0, kLowShelf, {-25, 150, 2.5f}, 1.0f},
        {14, 0, kPeaking, {4, 800, 1.2f}, 1.0f},
        {15, 2, kHighShelf, {4.3f, 10500, 1.8f}, 3.63915f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " slot " << c.slot);
        Sw fx;
        fx.setParameter(Sw::kValue, 1.0f);
        setType(fx, c.type); // a new type at value 1 engages at once
        EXPECT_TRUE(fx.engaged());
        expectSlot(fx.slot(c.slot), c.kind, c.want);
        EXPECT_NEAR(fx.outputGain(), c.outputGain, 1e-5f);
        fx.setParameter(Sw::kValue, 0.0f);
        EXPECT_FALSE(fx.slot(c.slot).on);
        EXPECT_EQ(fx.slot(c.slot).gainDb, c.want.gainDb); // held, switched off
        // Unlike the slot's gain, which is held, the output gain must return to exactly unity when
        // the switch goes off.
        EXPECT_EQ(fx.outputGain(), 1.0f);
    }
}

TEST(ExToneSwitch, ThreePositionSwitches)
{
    struct Case {
        int type;
        float value;
        const wchar_t* text;
        bool engaged;
        float outputGain;
        float shelfDb; // Tight BE100's low shelf; NAN when the type has none
    };
    // The travel splits into three positions: 0.2 reads as 1, 0.333 already as 2 and 0.7 as 3. The
    // middle position is the disengaged one. For type 4 the outer positions only lower the level,
    // by 6 dB (0.501187) and 10 dB (0.316228).
    const Case cases[] = {
        {4, 0.2f, L"1", true, 0.501187f, NAN},   {4, 0.333f, L"2", false, 1.0f, NAN},
        {4, 0.5f, L"2", false, 1.0f, NAN},       {4, 0.7f, L"3", true, 0.316228f, NAN},
        {5, 0.1f, L"1", true, 1.0f, -6.0f},      {5, 0.5f, L"2", false, 1.0f, 0.0f},
        {5, 0.9f, L"3", true, 1.0f, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " at " << c.value);
        Sw fx;
        setType(fx, c.type);
        fx.setParameter(Sw::kValue, c.value);
        EXPECT_EQ(fx.getParameterText(Sw::kValue), c.text);
        EXPECT_EQ(fx.engaged(), c.engaged);
        EXPECT_NEAR(fx.outputGain(), c.outputGain, 1e-6f);
        // NAN compares unequal even to itself, so the marker has to be detected with isnan.
        if (std::isnan(c.shelfDb)) {
            EXPECT_FALSE(fx.slot(0).on);
        } else {
            EXPECT_EQ(fx.slot(0).on, c.engaged);
            EXPECT_EQ(fx.slot(0).kind, kLowShelf);
            EXPECT_EQ(fx.slot(0).gainDb, c.shelfDb);
            EXPECT_EQ(fx.slot(0).frequencyHz, 400.0f);
        }
    }
}

TEST(ExToneSwitch, CutLowersTheSignalAndTheMiddlePositionPassesIt)
{
    Sw fx;
    setType(fx, 4);
    fx.setParameter(Sw::kValue, 0.2f);
    amptest::activate(fx);
    const auto cut = amptest::run(fx, 2048);
    const auto dry = amptest::dry(2048);
    for (size_t i = 0; i < dry.size(); ++i)
        ASSERT_NEAR(cut[i], dry[i] * 0.501187f, 1e-6f);
    // The same running instance moves to the middle position, and the match with dry is exact, so
    // the old gain may not fade out over the first samples.
    fx.setParameter(Sw::kValue, 0.5f);
    EXPECT_EQ(amptest::run(fx, 2048), dry);
}

TEST(ExToneSwitch, TextsAndTypeIndex)
{
    Sw fx;
    setType(fx, 10);
    EXPECT_EQ(fx.getParameterText(Sw::kValue), L"Rock");
    fx.setParameter(Sw::kValue, 0.9f);
    EXPECT_EQ(fx.getParameterText(Sw::kValue), L"Jazz");
    EXPECT_EQ(fx.getParameterText(Sw::kValue, 0.0f), L"Jazz"); // reports the stored value
    // Changing the type keeps the stored 0.9, so the upper position is now named by type 12's own
    // pair of texts.
    setType(fx, 12);
    EXPECT_EQ(fx.getParameterText(Sw::kValue), L"Vintage");
    fx.setParameter(Sw::kValue, 0.1f);
    EXPECT_EQ(fx.getParameterText(Sw::kValue), L"Modern");
    EXPECT_EQ(fx.getParameterText(2), L"");
    // The 0.9 passed in is ignored here too; the name belongs to the stored type 12.
    EXPECT_EQ(fx.getParameterText(Sw::kType, 0.9f), L"Vintage Dual Rect");
    fx.setParameter(Sw::kType, 0.0145f);
    EXPECT_EQ(fx.getParameterText(Sw::kType), L"Boost XTC100");
    // A negative type has no name, so the text falls back to ten times the value with one decimal:
    // -0.01 prints as -0.0.
    fx.setParameter(Sw::kType, -0.001f);
    EXPECT_EQ(fx.getParameterText(Sw::kType), L"-0.0");
    auto list = fx.getParameterTypeAndValueList(Sw::kType);
    EXPECT_EQ(list.first, 1);
    ASSERT_EQ(list.second.size(), 16u);
    EXPECT_EQ(fx.getParameterTypeAndValueList(Sw::kValue).first, 0);
}

} // namespace

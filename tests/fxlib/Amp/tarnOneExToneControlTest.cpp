#include "Amp/tarnOneExToneControl.h"
#include "fxlib/Amp/AmpTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using amptest::expectSlot;
using amptest::Settings;

namespace {

using Ctl = tarnOneExToneControl;

TEST(ExToneControl, NewEffectIsToneCutDC30AtNoon)
{
    Ctl fx;
    EXPECT_EQ(fx.type(), 0);
    EXPECT_EQ(fx.getParameterText(Ctl::kType), L"ToneCut DC30");
    expectSlot(fx.slot(0), kPeaking, {1.7f, 26, 0.44f});
    expectSlot(fx.slot(1), kPeaking, {-0.6f, 112, 1.3f});
    expectSlot(fx.slot(2), kHighShelf, {-1.35f, 430, 1.5f});
    expectSlot(fx.slot(3), kPeaking, {0, 350, 0.7f});
    EXPECT_FALSE(fx.slot(4).on);
    EXPECT_FALSE(fx.slot(5).on);
    EXPECT_EQ(fx.outputGain(), 1.0f);
}

TEST(ExToneControl, NewTypeTakesTheCurrentKnobAtOnce)
{
    Ctl fx;
    fx.setParameter(Ctl::kValue, 0.75f);
    fx.setParameter(Ctl::kType, 0.005f);
    EXPECT_EQ(fx.getParameterText(Ctl::kType), L"Presence VH4");
    expectSlot(fx.slot(0), kPeaking, {-0.8f, 370, 0.7f});
    expectSlot(fx.slot(1), kHighShelf, {6.35f, 990, 4});
    expectSlot(fx.slot(2), kHighShelf, {-1.15f, 4400, 2.8f});
    EXPECT_FALSE(fx.slot(3).on);
    EXPECT_EQ(fx.slot(3).gainDb, 0.0f);
    EXPECT_EQ(fx.slot(3).frequencyHz, 100.0f);
}

// Documented settings: type, knob value, slot, kind, settings.
struct Case {
    int type;
    float value;
    int slot;
    int kind;
    Settings want;
};

TEST(ExToneControl, KnobLawsGiveTheDocumentedSettings)
{
    const Case cases[] = {
        // Depth VH4 sweeps x from 0.2 to 0.8.
        {4, 0.0f, 0, kLowShelf, {-9.42f, 160, 2.7f}},
        {4, 0.0f, 1, kLowShelf, {8.7f, 65, 2.4f}},
        {4, 0.0f, 2, kPeaking, {-0.45f, 113, 1.5f}},
        {4, 1.0f, 0, kLowShelf, {10.06f, 111.4f, 3.6f}},
        {4, 1.0f, 1, kLowShelf, {-9.54f, 72.4f, 3.2f}},
        {4, 1.0f, 2, kPeaking, {1.4f, 111.4f, 1.6f}},
        // Depth Archon sweeps x from 0 to 0.65.
        {11, 1.0f, 0, kPeaking, {-0.25f, 180, 0.5f}},
        {11, 1.0f, 1, kPeaking, {1.975f, 75.83f, 0.355f}},
        {11, 1.0f, 2, kPeaking, {-0.1467f, 1200, 0.55f}},
        {11, 0.0f, 1, kPeaking, {-5.5f, 75, 0.4f}},
        // Rows of the other tables.
        {0, 1.0f, 2, kHighShelf, {-24, 4300, 2}},
        {0, 0.63f, 0, kPeaking, {1.75f, 25, 0.44f}},
        {1, 0.0f, 2, kHighShelf, {0.4f, 7500, 4}},
        {2, 1.0f, 1, kHighShelf, {14.5f, 4550, 2.8f}},
        {3, 0.2f, 1, kHighShelf, {-3.4f, 950, 1.6f}},
        {5, 0.38f, 2, kHighShelf, {-1.8f, 2800, 2.4f}},
        {6, 0.25f, 0, kLowShelf, {-1.2f, 1050, 3.5f}},
        {7, 1.0f, 0, kHighShelf, {12.2f, 1630, 2.1f}},
        {8, 1.0f, 0, kHighShelf, {11.2f, 2900, 1.9f}},
        {9, 0.75f, 3, kHighShelf, {-6, 15000, 2.2f}},
        {10, 1.0f, 1, kLowShelf, {-0.7f, 600, 2}},
        {12, 0.75f, 0, kPeaking, {-0.32f, 550, 0.6f}},
        {13, 0.0f, 1, kHighShelf, {-14, 4500, 1.8f}},
        {14, 1.0f, 3, kPeaking, {1.5f, 2000, 0.7f}},
        {15, 0.5f, 0, kPeaking, {0, 2750, 0.24f}},
        {16, 0.25f, 0, kHighShelf, {-6.6f, 2500, 2}},
        {17, 0.0f, 1, kHighShelf, {-20.5f, 480, 2.8f}},
        {18, 1.0f, 0, kLowShelf, {1.5f, 35, 3.2f}},
        {18, 0.0f, 3, kPeaking, {-3.2f, 1080, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " at " << c.value << " slot " << c.slot);
        Ctl fx;
        fx.setParameter(Ctl::kType, static_cast<float>(c.type) / 1000.0f);
        fx.setParameter(Ctl::kValue, c.value);
        expectSlot(fx.slot(c.slot), c.kind, c.want);
    }
}

TEST(ExToneControl, OutputLevelsFollowTheirTables)
{
    struct Level {
        int type;
        float value;
        float gain;
    };
    const Level cases[] = {{3, 1.0f, 1.3335f}, {7, 0.0f, 0.955f}, {9, 0.5f, 1.0593f}, {17, 0.0f, 0.98855f},
                           {0, 0.0f, 1.0f}};
    for (const Level& c : cases) {
        Ctl fx;
        fx.setParameter(Ctl::kType, static_cast<float>(c.type) / 1000.0f);
        fx.setParameter(Ctl::kValue, c.value);
        EXPECT_NEAR(fx.outputGain(), c.gain, 1e-4f) << c.type;
    }
}

TEST(ExToneControl, RowsMeetWhetherReachedFromBelowOrAbove)
{
    for (int t = 0; t < kNumExToneTypes; ++t) {
        const ExToneType& type = exToneType(t);
        for (size_t r = 1; r + 1 < type.rows.size(); ++r) {
            const float v = (type.rows[r].x - type.xOffset) / type.xScale;
            if (v <= 0.0f || v >= 1.0f)
                continue;
            Ctl at, above;
            for (Ctl* fx : {&at, &above})
                fx->setParameter(Ctl::kType, static_cast<float>(t) / 1000.0f);
            at.setParameter(Ctl::kValue, v);
            above.setParameter(Ctl::kValue, v + 1e-6f);
            for (size_t s = 0; s < type.kinds.size(); ++s) {
                EXPECT_NEAR(at.slot(static_cast<int>(s)).gainDb, above.slot(static_cast<int>(s)).gainDb, 1e-3f);
                EXPECT_NEAR(at.slot(static_cast<int>(s)).frequencyHz, above.slot(static_cast<int>(s)).frequencyHz, 0.1f);
            }
            EXPECT_NEAR(at.outputGain(), above.outputGain(), 1e-4f);
        }
    }
}

TEST(ExToneControl, FlatSettingsPassTheSignal)
{
    Ctl fx;
    fx.setParameter(Ctl::kType, 0.014f);
    fx.setParameter(Ctl::kValue, 0.0f);
    for (int s = 0; s < 6; ++s)
        expectSlot(fx.slot(s), kPeaking, {0, s == 5 ? 16000.0f : 250.0f * static_cast<float>(1 << s), 0.7f});
    amptest::activate(fx);
    const auto out = amptest::run(fx, 4096);
    EXPECT_LT(amptest::maxDifference(out, amptest::dry(4096)), 1e-5f);
}

TEST(ExToneControl, TypeIndexTextsAndRanges)
{
    Ctl fx;
    fx.setParameter(Ctl::kType, 0.0175f);
    EXPECT_EQ(fx.type(), 18);
    EXPECT_EQ(fx.getParameterText(Ctl::kType, 0.3f), L"High Mid GK800RB");
    fx.setParameter(Ctl::kType, 5.0f);
    EXPECT_EQ(fx.type(), 18);
    EXPECT_EQ(fx.getParameterText(Ctl::kValue, 0.25f), L"2.5");
    fx.setParameter(Ctl::kValue, 0.6f);
    EXPECT_EQ(fx.getParameterText(Ctl::kValue), L"6.0");
    auto list = fx.getParameterTypeAndValueList(Ctl::kType);
    EXPECT_EQ(list.first, 1);
    ASSERT_EQ(list.second.size(), 19u);
    EXPECT_FLOAT_EQ(list.second[18], 0.018f);
    // A negative type shows its value and sets nothing.
    fx.setParameter(Ctl::kType, -0.002f);
    EXPECT_EQ(fx.getParameterText(Ctl::kType), L"-0.0");
    EXPECT_EQ(fx.getParameterText(Ctl::kType, 0.4f), L"4.0");
    for (int s = 0; s < 6; ++s)
        EXPECT_FALSE(fx.slot(s).on);
    // A knob outside its travel reads the nearest end of the table.
    Ctl over, end;
    over.setParameter(Ctl::kValue, 3.0f);
    end.setParameter(Ctl::kValue, 1.0f);
    EXPECT_EQ(over.slot(2).gainDb, end.slot(2).gainDb);
    EXPECT_EQ(over.getParameter(Ctl::kValue), 3.0f);
}

} // namespace

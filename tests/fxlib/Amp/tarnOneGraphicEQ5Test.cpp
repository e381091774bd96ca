/*
 * Checks a five-slider equaliser whose sliders drive seven filter slots. A slider position is
 * looked up in a table of rows, and gain, frequency and Q are interpolated between neighbouring
 * rows. Sliders 1 and 5 each move two slots (0 and 1, 5 and 6), while sliders 2 to 4 move one
 * each. Setting a slider recomputes its slots immediately, even with the effect switched off.
 */
#include "Amp/tarnOneGraphicEQ5.h"
#include "fxlib/Amp/AmpTestSupport.h"

#include <gtest/gtest.h>

using amptest::expectSlot;

namespace {

using GEQ = tarnOneGraphicEQ5;

TEST(GraphicEQ5, NewEffectHoldsItsDocumentedDefaults)
{
    GEQ fx;
    EXPECT_TRUE(fx.isOn());
    EXPECT_EQ(fx.getParameterText(GEQ::kOn), L"ON");
    expectSlot(fx.slot(0), kLowShelf, {-1.4f, 32, 2.6f});
    expectSlot(fx.slot(1), kLowShelf, {1.8f, 476, 1.7f});
    expectSlot(fx.slot(2), kPeaking, {0.42f, 350, 0.2f});
    expectSlot(fx.slot(3), kPeaking, {-3, 725, 0.2f});
    expectSlot(fx.slot(4), kPeaking, {1.28f, 2000, 0.15f});
    expectSlot(fx.slot(5), kPeaking, {0, 3500, 0.35f});
    expectSlot(fx.slot(6), kPeaking, {0, 17000, 0.15f});
    // Position 0.53 gives slot 2 its 0.42 dB: 0.03 above the flat centre at 14 dB per unit of
    // travel.
    EXPECT_FLOAT_EQ(fx.getParameter(GEQ::kBand2), 0.53f);
}

TEST(GraphicEQ5, SlidersFollowTheirRows)
{
    struct Case {
        int band;
        float position;
        int slot;
        int kind;
        amptest::Settings want;
    };
    // Only the first row falls between table rows, at 0.8 between 0.75 and 0.87. Its 5.0625 dB
    // exceeds the 4.2 dB that the slope near the centre would give, so each segment needs its own
    // slope. The other rows sit on table rows or past the end.
    const Case cases[] = {
        {GEQ::kBand2, 0.8f, 2, kPeaking, {5.0625f, 350, 0.29f}},
        {GEQ::kBand1, 0.0f, 1, kLowShelf, {-16, 205, 2.6f}},
        {GEQ::kBand1, 0.87f, 0, kLowShelf, {-7, 38, 2.5f}},
        {GEQ::kBand3, 1.0f, 3, kPeaking, {8.3f, 725, 0.45f}},
        {GEQ::kBand4, 0.13f, 4, kPeaking, {-6.2f, 2000, 0.23f}},
        {GEQ::kBand5, 0.0f, 5, kPeaking, {-9.3f, 4700, 0.62f}},
        {GEQ::kBand5, 1.0f, 6, kPeaking, {3, 18000, 0.15f}},
        {GEQ::kBand5, 0.25f, 6, kPeaking, {-3.1f, 17000, 0.15f}},
        {GEQ::kBand1, 2.0f, 1, kLowShelf, {16, 205, 2.6f}}, // beyond the travel: the end row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "band " << c.band << " at " << c.position);
        GEQ fx;
        fx.setParameter(c.band, c.position);
        expectSlot(fx.slot(c.slot), c.kind, c.want, 2e-3f);
    }
}

// A position exactly on a row and one just above it can fall into different segments. Both must
// give nearly the same settings, or the sound would jump as a slider crosses a row.
TEST(GraphicEQ5, RowsMeetWhetherReachedFromBelowOrAbove)
{
    for (int band = GEQ::kBand1; band <= GEQ::kBand5; ++band)
        for (float row : {0.13f, 0.25f, 0.5f, 0.75f, 0.87f}) {
            GEQ at, above;
            at.setParameter(band, row);
            above.setParameter(band, row + 1e-6f);
            for (int s = 0; s < GEQ::kNumSlots; ++s) {
                EXPECT_NEAR(at.slot(s).gainDb, above.slot(s).gainDb, 1e-3f);
                EXPECT_NEAR(at.slot(s).frequencyHz, above.slot(s).frequencyHz, 0.1f);
                EXPECT_NEAR(at.slot(s).q, above.slot(s).q, 1e-3f);
            }
        }
}

TEST(GraphicEQ5, FlatSlidersOrSwitchedOffPassTheSignal)
{
    GEQ flat;
    // The default positions are not flat, so each slider has to be centred explicitly.
    for (int b = GEQ::kBand1; b <= GEQ::kBand5; ++b)
        flat.setParameter(b, 0.5f);
    for (int s = 0; s < GEQ::kNumSlots; ++s)
        EXPECT_EQ(flat.slot(s).gainDb, 0.0f);
    amptest::activate(flat);
    // A small tolerance is allowed because filters at 0 dB may still round; the switched-off case
    // below must match exactly.
    EXPECT_LT(amptest::maxDifference(amptest::run(flat, 4096), amptest::dry(4096)), 1e-5f);

    GEQ off;
    off.setParameter(GEQ::kOn, 0.5f);
    EXPECT_FALSE(off.isOn());
    EXPECT_EQ(off.getParameterText(GEQ::kOn), L"OFF");
    // The switch text ignores the value passed in and reports the stored state, whereas the slider
    // texts below do use a passed value.
    EXPECT_EQ(off.getParameterText(GEQ::kOn, 1.0f), L"OFF");
    off.setParameter(GEQ::kBand3, 1.0f); // recomputed at once, heard when switched on
    expectSlot(off.slot(3), kPeaking, {8.3f, 725, 0.45f});
    amptest::activate(off);
    EXPECT_EQ(amptest::run(off, 2048), amptest::dry(2048));
}

TEST(GraphicEQ5, TextsAndLowHostRates)
{
    GEQ fx;
    EXPECT_EQ(fx.getParameterText(GEQ::kBand1), L"6.0");
    EXPECT_EQ(fx.getParameterText(GEQ::kBand4, 0.25f), L"2.5");
    EXPECT_EQ(fx.getParameterText(6), L"");
    EXPECT_EQ(fx.getParameterTypeAndValueList(GEQ::kOn).first, 0);

    // The 17 and 18 kHz slots lie above Nyquist at 22.05 kHz.
    amptest::RateScope rate(22050.0f);
    GEQ low;
    low.setParameter(GEQ::kBand5, 1.0f);
    amptest::activate(low);
    // At this rate 22050 samples last one second, which gives an unstable filter time to grow past
    // the bound.
    for (float v : amptest::run(low, 22050, 512, 22050.0f))
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f);
}

} // namespace

#include "Amp/tarnOneEQ5.h"
#include "fxlib/Amp/AmpTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(EQ5, NewEffectPassesTheSignalWithBandFourReadyAtHalfADecibel)
{
    tarnOneEQ5 fx;
    const float frequencies[] = {60, 120, 250, 500, 1000};
    for (int b = 0; b < 5; ++b) {
        EXPECT_FALSE(fx.band(b).on);
        EXPECT_EQ(fx.band(b).kind, kPeaking);
        EXPECT_EQ(fx.band(b).frequencyHz, frequencies[b]);
        EXPECT_FLOAT_EQ(fx.band(b).q, 0.7f);
        EXPECT_EQ(fx.band(b).gainDb, b == 4 ? 0.5f : 0.0f);
    }
    amptest::activate(fx);
    EXPECT_EQ(amptest::run(fx, 2048), amptest::dry(2048));
    fx.setParameter(24, 1.0f);
    EXPECT_GT(amptest::maxDifference(amptest::run(fx, 2048), amptest::dry(2048)), 1e-3f);
}

TEST(EQ5, SettingsAreLimitedToTheirRanges)
{
    struct Case {
        int index;
        float value;
        float gainDb, frequencyHz, q;
    };
    const Case cases[] = {
        {0, 80.0f, 50, 60, 0.7f},   {0, -80.0f, -50, 60, 0.7f}, {6, 10.0f, 0, 30, 0.7f},
        {6, 40000.0f, 0, 20000, 0.7f}, {7, 0.1f, 0, 120, 0.2f}, {7, 250.0f, 0, 120, 100},
    };
    for (const Case& c : cases) {
        tarnOneEQ5 fx;
        fx.setParameter(c.index, c.value);
        const FilterSlot& band = fx.band(c.index / 5);
        EXPECT_EQ(band.gainDb, c.gainDb);
        EXPECT_EQ(band.frequencyHz, c.frequencyHz);
        EXPECT_FLOAT_EQ(band.q, c.q);
        EXPECT_EQ(fx.getParameter(c.index), c.value);
    }
    tarnOneEQ5 fx;
    fx.setParameter(0, 80.0f);
    EXPECT_EQ(fx.getParameterText(0), L"EQ0 50.00 dB");
    EXPECT_EQ(fx.getParameterText(0, 3.0f), L"EQ0 3.00 dB");
    fx.setParameter(6, 10.0f);
    EXPECT_EQ(fx.getParameterText(6), L"EQ1 30.00 Hz");
    fx.setParameter(7, 250.0f);
    EXPECT_EQ(fx.getParameterText(7), L"EQ1 100.00 Q");
}

TEST(EQ5, KindsOutsideTheFiveKeepTheCoefficients)
{
    tarnOneEQ5 fx;
    fx.setParameter(10, 6.0f);
    fx.setParameter(13, 0.002f);
    EXPECT_FALSE(fx.band(2).on);
    EXPECT_EQ(fx.band(2).kind, kHighShelf);
    EXPECT_EQ(fx.band(2).gainDb, 6.0f);
    EXPECT_EQ(fx.getParameterText(13), L"EQ2 HS type");
    const float b0 = fx.band(2).filter.b0, a1 = fx.band(2).filter.a1;
    fx.setParameter(13, 0.009f);
    EXPECT_EQ(fx.band(2).filter.b0, b0);
    EXPECT_EQ(fx.band(2).filter.a1, a1);
    EXPECT_EQ(fx.getParameterText(13), L"EQ2 xx type");
    EXPECT_EQ(fx.getParameterText(13, 0.002f), L"EQ2 0 type");
    fx.setParameter(13, 0.003f);
    EXPECT_EQ(fx.getParameterText(13), L"EQ2 LP type");
    auto list = fx.getParameterTypeAndValueList(18);
    EXPECT_EQ(list.first, 1);
    EXPECT_EQ(list.second.size(), 5u);
    EXPECT_EQ(fx.getParameterTypeAndValueList(17).first, 0);
}

TEST(EQ5, OnSwitchesAndGainChangesWhileOff)
{
    tarnOneEQ5 fx;
    fx.setParameter(4, 0.5f);
    EXPECT_FALSE(fx.band(0).on);
    EXPECT_EQ(fx.getParameterText(4), L"EQ0 off");
    EXPECT_EQ(fx.getParameterText(4, 0.0f), L"EQ0 on");
    fx.setParameter(0, 9.0f); // while off
    const float b0 = fx.band(0).filter.b0;
    fx.setParameter(4, 0.51f);
    EXPECT_TRUE(fx.band(0).on);
    EXPECT_EQ(fx.getParameterText(4), L"EQ0 on");
    EXPECT_EQ(fx.band(0).filter.b0, b0);
    tarnOneEQ5 flat;
    EXPECT_NE(flat.band(0).filter.b0, b0);
    EXPECT_EQ(fx.getParameterText(25), L"");
    EXPECT_EQ(fx.getParameterText(-1, 1.0f), L"");
    fx.setParameter(25, 3.0f); // ignored
    EXPECT_EQ(fx.getParameter(25), 0.0f);
}

TEST(EQ5, LowHostRatesClampTheHighestBands)
{
    amptest::RateScope rate(22050.0f);
    tarnOneEQ5 fx;
    for (int b = 0; b < 5; ++b) {
        fx.setParameter(5 * b + 1, 20000.0f);
        fx.setParameter(5 * b + 0, 12.0f);
        fx.setParameter(5 * b + 4, 1.0f);
    }
    amptest::activate(fx);
    for (float v : amptest::run(fx, 22050, 512, 22050.0f))
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f);
}

} // namespace

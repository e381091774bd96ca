/*
 * Checks the two-channel EQ in which one object holds the left and right controls and a set of
 * filters for each channel. Left parameters start at 0, the link switch follows at 8, and the
 * right ones repeat the left order from 9. Filters are compared with FiltBiquad designs made at
 * the rate of a new object, so those cases need no prepare. The last case runs audio, first
 * through MultiChannelFx in stereo and then as a mono block.
 */
#include "Filter/fxManleyPultecEQ.h"

#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using EQ = fxManleyPultecEQ;

bool sameCoefficients(const FiltBiquad& a, const FiltBiquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Each channel boosts 8 dB and cuts 10 dB at 120 Hz, boosts at 16 kHz (the
// right channel's narrow bandwidth gives less) and cuts 10.5 dB at 20 kHz.
TEST(fxManleyPultecEQ, DefaultsAreNotFlat)
{
    EQ eq;
    const float rate = eq.rate();
    FiltBiquad lowBoost, lowAtten, highAtten, leftPeak, rightPeak;
    lowBoost.setLS(8.0f, 120.0f, 1.0f, rate);
    lowAtten.setLS(-10.0f, 120.0f, 0.7f, rate);
    highAtten.setHS(-10.5f, 20000.0f, 1.0f, rate);
    leftPeak.setPK(7.5f, 16000.0f, 0.65f, rate);
    rightPeak.setPK(5.05f, 16000.0f, 0.307f, rate);
    // Both channels share the three shelves by default; the high boost peak is compared apart
    // because its bandwidth differs per side.
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(sameCoefficients(eq.filter(c, EQ::kLowBoostShelf), lowBoost)) << c;
        EXPECT_TRUE(sameCoefficients(eq.filter(c, EQ::kLowAttenShelf), lowAtten)) << c;
        EXPECT_TRUE(sameCoefficients(eq.filter(c, EQ::kHighAttenShelf), highAtten)) << c;
    }
    EXPECT_TRUE(sameCoefficients(eq.filter(0, EQ::kHighBoostPeak), leftPeak));
    // 5.05 dB and 0.307 are rounded figures, so the right peak is held to a tolerance where the
    // others match exactly.
    EXPECT_NEAR(eq.filter(1, EQ::kHighBoostPeak).b0, rightPeak.b0, 1e-5f);
    EXPECT_NEAR(eq.filter(1, EQ::kHighBoostPeak).a1, rightPeak.a1, 1e-5f);
    EXPECT_EQ(eq.getParameter(12), 0.01f);
    EXPECT_EQ(eq.getParameter(EQ::kLink), 0.0f);
}

TEST(fxManleyPultecEQ, ChoicesAndTexts)
{
    // The value times 1000 is rounded to the nearest choice and held within the list: 0.0004 stays
    // on 20 Hz, 0.0005 moves on to 30 Hz, while 0.5 ends at 120 Hz and -1 at 20 Hz.
    const std::pair<float, float> low[] = {{0.0f, 20.0f}, {0.0004f, 20.0f}, {0.0005f, 30.0f}, {0.001f, 30.0f},
                                           {0.0025f, 90.0f}, {0.004f, 120.0f}, {0.5f, 120.0f}, {-1.0f, 20.0f}};
    for (const auto& [v, hz] : low)
        EXPECT_EQ(EQ::lowHz(v), hz) << v;
    EXPECT_EQ(EQ::highBoostHz(0.0f), 1000.0f);
    EXPECT_EQ(EQ::highBoostHz(0.0095f), 16000.0f);
    EXPECT_EQ(EQ::highBoostHz(0.0094f), 14000.0f);
    EXPECT_EQ(EQ::highAttenHz(0.001f), 8000.0f);

    EQ eq;
    const std::pair<int, const wchar_t*> defaults[] = {{1, L"120Hz"},  {5, L"16.0kHz"}, {7, L"20kHz"},
                                                       {10, L"120Hz"}, {16, L"20kHz"},  {8, L"OFF"},
                                                       {0, L"5.0"},    {12, L"0.1"},    {17, L"0.0"}};
    for (const auto& [index, text] : defaults)
        EXPECT_EQ(eq.getParameterText(index), text) << index;
    EXPECT_EQ(eq.getParameterText(1, 0.5f), L"120Hz");
    EXPECT_EQ(eq.getParameterText(1, 0.0f), L"20Hz");
    EXPECT_EQ(eq.getParameterText(14, 0.002f), L"2.0kHz");
    EXPECT_EQ(eq.getParameterText(7, 0.001f), L"8kHz");
    // The link reads ON from 0.5, though it is on only above it.
    EXPECT_EQ(eq.getParameterText(8, 0.5f), L"ON");
    EXPECT_EQ(eq.getParameterText(8, 0.49f), L"OFF");

    using List = DravikLib::IFxCommon::TypeAndValueList;
    // The first member is 1 for lists of choices and for the switch, and 0 for a continuous range,
    // where the values are its two ends.
    EXPECT_EQ(eq.getParameterTypeAndValueList(1), (List{1, {0.0f, 0.001f, 0.002f, 0.003f, 0.004f}}));
    EXPECT_EQ(eq.getParameterTypeAndValueList(16), (List{1, {0.0f, 0.001f, 0.002f, 0.003f, 0.004f}}));
    EXPECT_EQ(eq.getParameterTypeAndValueList(14).second.size(), 11u);
    EXPECT_EQ(eq.getParameterTypeAndValueList(14).second.back(), 0.01f);
    EXPECT_EQ(eq.getParameterTypeAndValueList(8), (List{1, {0.0f, 1.0f}}));
    EXPECT_EQ(eq.getParameterTypeAndValueList(0), (List{0, {0.0f, 1.0f}}));
}

TEST(fxManleyPultecEQ, LinkCopiesAndMirrorsBothWays)
{
    EQ eq;
    eq.setParameter(EQ::kLink, 0.5f); // not above 0.5: off
    eq.setParameter(3, 0.2f);
    EXPECT_EQ(eq.getParameter(12), 0.01f);

    eq.setParameter(EQ::kLink, 1.0f);
    // Switching the link on copies left to right, so the right bandwidth of 0.01 is lost. From
    // then on a change on either side reaches the other, as with 3 and 12 or 7 and 16, and the
    // filters must be redesigned along with the values.
    for (int i = 0; i < EQ::kLink; ++i)
        EXPECT_EQ(eq.getParameter(EQ::kRightOffset + i), eq.getParameter(i)) << i;
    EXPECT_TRUE(sameCoefficients(eq.filter(1, EQ::kHighBoostPeak), eq.filter(0, EQ::kHighBoostPeak)));
    eq.setParameter(3, 0.3f);
    EXPECT_EQ(eq.getParameter(12), 0.3f);
    eq.setParameter(12, 0.7f);
    EXPECT_EQ(eq.getParameter(3), 0.7f);
    eq.setParameter(16, 0.001f);
    EXPECT_EQ(eq.getParameter(7), 0.001f);
    EXPECT_TRUE(sameCoefficients(eq.filter(0, EQ::kHighAttenShelf), eq.filter(1, EQ::kHighAttenShelf)));

    // Off again: both sides stay as they are and move apart from here.
    eq.setParameter(EQ::kLink, 0.0f);
    EXPECT_EQ(eq.getParameter(3), 0.7f);
    eq.setParameter(3, 0.1f);
    EXPECT_EQ(eq.getParameter(12), 0.7f);

    eq.setParameter(-1, 0.9f);
    eq.setParameter(17, 0.9f);
    EXPECT_EQ(eq.getParameter(-1), 0.0f);
    EXPECT_EQ(eq.getParameter(17), 0.0f);
}

// Both channels in one instance; every boost and cut at 0 passes the input.
TEST(fxManleyPultecEQ, FlatWithEveryBoostAndCutAtZero)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("ManleyEQ");
    fx.setChannels(2);
    EXPECT_EQ(fx.numInstances(), 1);
    fx.prepare(44100.0f, fx.maxBlockSize());
    // The boosts and cuts of the left channel are 0, 2, 4 and 6, those of the right the same plus
    // 9. Frequencies and bandwidths keep their defaults, which don't matter at 0 dB.
    for (int index : {0, 2, 4, 6, 9, 11, 13, 15})
        fx.setParameter(index, 0.0f);
    fx.powerOn(true);
    const int n = 256;
    std::vector<float> l(n), r(n), ol(n), orr(n);
    // Two different signals, so swapped or mixed channels would show in the comparison.
    GuitarSignal left(44100.0f, 1), right(44100.0f, 2);
    for (int b = 0; b < 200; ++b) {
        left.fill(l.data(), n);
        right.fill(r.data(), n);
        // The inputs are copied first because process() gets writable pointers to them.
        const std::vector<float> dl = l, dr = r;
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), orr.data()};
        fx.process({2, n, ins, outs, ins});
        if (b < 2)
            continue; // the switch's fades
        // ASSERT leaves the test at the first wrong sample instead of reporting one failure for
        // each of thousands.
        for (int i = 0; i < n; ++i) {
            ASSERT_NEAR(ol[i], dl[i], 1e-4f) << "block " << b;
            ASSERT_NEAR(orr[i], dr[i], 1e-4f) << "block " << b;
        }
    }

    // A mono block runs the left controls only.
    EQ eq;
    eq.prepare(44100.0f, eq.maxBlockSize());
    eq.powerOn(true);
    std::vector<float> mono(n, 0.1f), out(n, 0.0f);
    for (int b = 0; b < 4; ++b) {
        float* in = mono.data();
        float* o = out.data();
        eq.process({1, n, &in, &o, &in});
    }
    // The last sample speaks for the earlier ones: a NaN that enters a recursive filter's state
    // stays there and would still be heard here.
    EXPECT_TRUE(std::isfinite(out.back()));
}

} // namespace

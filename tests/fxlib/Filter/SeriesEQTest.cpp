// The mono EQ pedals whose filters run in series: EQ10Metal, EQ6, BassEQ,
// AcousticEQ.
#include "Filter/FxBassEQ.h"
#include "Filter/FxEQ10Dorvel.h"
#include "Filter/FxEQ6.h"
#include "Filter/fxAcousticEQ.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The pedals with an output level rise from silence by 1 % of the way per
// sample: 99 % after 459 samples. S itself does not depend on the input.
template <class EQ>
int samplesToNinetyNinePercent()
{
    auto eq = std::make_unique<EQ>();
    eq->prepare(48000.0f, eq->maxBlockSize());
    eq->powerOn(true);
    std::vector<float> one(1, 0.25f);
    int guard = 0;
    // The level may stay at 0 for some samples after powering on, and these are not counted. The
    // guard ends the wait after 1000 samples, and the check below then fails instead of the loop
    // hanging.
    while (eq->smoothedLevel() == 0.0f && guard++ < 1000)
        testsig::runMono(*eq, one, 1);
    EXPECT_FLOAT_EQ(eq->smoothedLevel(), 0.01f);
    // The first step, from 0 to 0.01, has already run. After n steps the level is 1 - 0.99^n,
    // which passes 0.99 at n = 459; the callers allow three samples either way for rounding.
    int n = 1;
    while (eq->smoothedLevel() < 0.99f && n < 10000) {
        testsig::runMono(*eq, one, 1);
        ++n;
    }
    return n;
}

TEST(SeriesEQ, LevelsRiseFromSilenceToNinetyNinePercentInAbout460Samples)
{
    for (int n : {samplesToNinetyNinePercent<FxEQ10Dorvel>(), samplesToNinetyNinePercent<FxEQ6>(),
                  samplesToNinetyNinePercent<fxAcousticEQ>()}) {
        EXPECT_GE(n, 456);
        EXPECT_LE(n, 462);
    }
}

// Flat at 0.5: the output equals the input once the level has risen (at once
// for the bass EQ, which has none), up to the rounding of the low bands'
// sections, whose poles lie close to 1.
TEST(SeriesEQ, FlatAtTheirDefaults)
{
    platform::ScopedFlushToZero ftz;
    // Generic, because the four pedals are distinct types; each call takes over its pedal and runs
    // it once.
    auto check = [](auto eq, const char* name) {
        const auto in = testsig::guitar(16384, 44100.0f);
        const auto out = testsig::runMono(*eq, in);
        std::vector<float> difference(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            difference[i] = out[i] - in[i];
        // Relative to the input, so the limit does not depend on how loud the guitar is. The
        // difference counts from the first sample, so the level must have risen before: being 1 %
        // short would alone give -40 dB.
        EXPECT_LT(testsig::rmsDb(difference) - testsig::rmsDb(in), -70.0) << name;
    };
    check(testsig::makeActive<FxEQ10Dorvel>(44100.0f), "EQ10Metal");
    check(testsig::makeActive<FxEQ6>(44100.0f), "EQ6");
    check(testsig::makeActive<FxBassEQ>(44100.0f), "BassEQ");
    check(testsig::makeActive<fxAcousticEQ>(44100.0f), "AcousticEQ");
}

// Exact equality is meant: the same design call with the same arguments and rate gives the same
// floats, so any difference shows another design.
bool sameCoefficients(const FiltBiquad& a, const FiltBiquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST(SeriesEQ, BandsDesignTheirOwnFilterOnly)
{
    // None of the pedals here is prepared, so their filters are designed for the rate a new object
    // starts with, and the expected ones must use it too.
    const float rate = FxEQ6().rate();
    {
        FxEQ6 eq;
        eq.setParameter(0, 1.0f);
        FiltBiquad expected;
        expected.setPK(15.0f, 100.0f, 1.9f, rate);
        EXPECT_TRUE(sameCoefficients(eq.filter(0), expected));
        eq.setParameter(3, 0.0f);
        expected.setPK(-15.0f, 800.0f, 1.9f, rate);
        EXPECT_TRUE(sameCoefficients(eq.filter(3), expected));
        // The Q widens or narrows with the gain in dB: 0.7 when flat, 1.3 at -7.5 dB and 1.9 at
        // both ends, which fits 0.7 + 0.08 * |dB|.
        EXPECT_FLOAT_EQ(FxEQ6::bandQ(0.0f), 0.7f);
        EXPECT_FLOAT_EQ(FxEQ6::bandQ(-7.5f), 1.3f);
    }
    for (int index : {6, 2}) {
        FxBassEQ eq, reference;
        eq.setParameter(index, 1.0f);
        // Compared with an untouched pedal, the filter at the changed index must differ and each
        // other one must be the same, so a parameter that redesigned its neighbour would fail.
        for (int k = 0; k < FxBassEQ::kNumParams; ++k)
            EXPECT_EQ(sameCoefficients(eq.filter(k), reference.filter(k)), k != index) << index << " " << k;
        FiltBiquad expected;
        if (index == 6)
            expected.setHS(15.0f, 10000.0f, 4.0f, rate);
        else
            expected.setPK(15.0f, 400.0f, 0.7f, rate);
        EXPECT_TRUE(sameCoefficients(eq.filter(index), expected));
    }
    {
        // A mid frequency and its gain set the peak from both, in either order.
        fxAcousticEQ a, b;
        a.setParameter(fxAcousticEQ::kMid2, 0.9f);
        a.setParameter(fxAcousticEQ::kMid2Freq, 0.2f);
        b.setParameter(fxAcousticEQ::kMid2Freq, 0.2f);
        b.setParameter(fxAcousticEQ::kMid2, 0.9f);
        FiltBiquad expected;
        // The gain is 24 * 0.9 - 12 = 9.6 dB. Whichever parameter is set first designs the peak
        // with the other's default, so the second call must design it again from both stored
        // values.
        expected.setPK(24.0f * 0.9f - 12.0f, 960.0f, 0.7f, rate);
        EXPECT_TRUE(sameCoefficients(a.filter(fxAcousticEQ::kMid2Peak), expected));
        EXPECT_TRUE(sameCoefficients(b.filter(fxAcousticEQ::kMid2Peak), expected));
        a.setParameter(fxAcousticEQ::kLevel, 1.0f);
        // 7.943 is 10^(18/20), the factor for the +18 dB at the top of the level knob.
        EXPECT_NEAR(a.levelTarget(), 7.943f, 0.001f);
    }
}

TEST(SeriesEQ, ValueTexts)
{
    using Make = std::function<std::unique_ptr<FxCommon>()>;
    const Make metal = [] { return std::make_unique<FxEQ10Dorvel>(); };
    const Make six = [] { return std::make_unique<FxEQ6>(); };
    const Make bass = [] { return std::make_unique<FxBassEQ>(); };
    const Make acoustic = [] { return std::make_unique<fxAcousticEQ>(); };
    // Stored: the text of the stored value; otherwise getParameterText(index, v).
    const struct {
        // Points to one of the named makers above, which outlive the table; each row builds a
        // fresh pedal, so no value carries over. The two text forms can differ for one value:
        // index 1 of EQ6 at 0.6 reads +3.00dB when stored and 3.0dB when passed in.
        const Make* make;
        int index;
        float v;
        bool stored;
        const wchar_t* text;
    } rows[] = {
        {&metal, 3, 0.5f, true, L"+0.00dB"},   {&metal, 3, 0.475f, true, L"-0.5dB"},
        {&metal, 10, 1.0f, false, L"+10.00dB"}, {&metal, 0, 0.0f, false, L"-10.0dB"},
        {&metal, 11, 0.5f, false, L"5.0"},      {&six, 2, 0.5f, true, L"+0.00dB"},
        {&six, 6, 0.0f, true, L"-15.0dB"},      {&six, 6, 1.0f, true, L"+15.0dB"},
        {&six, 1, 0.6f, true, L"+3.00dB"},      {&six, 1, 0.6f, false, L"3.0dB"},
        {&six, 7, 0.5f, false, L"5.0"},         {&bass, 0, 0.5f, true, L"0.0dB"},
        {&bass, 6, 1.0f, true, L"15.0dB"},      {&bass, 3, 0.4f, false, L"-3.0dB"},
        {&bass, 7, 0.5f, true, L"0.0"},         {&acoustic, 2, 0.0f, true, L"100Hz"},
        {&acoustic, 2, 1.0f, false, L"500Hz"},  {&acoustic, 4, 1.0f, true, L"2800Hz"},
        {&acoustic, 4, 0.5f, false, L"1650Hz"}, {&acoustic, 6, 1.0f, true, L"18.0dB"},
        {&acoustic, 0, 1.0f, true, L"12.0dB"},  {&acoustic, 5, 0.25f, false, L"-6.0dB"},
        {&acoustic, 7, 0.2f, false, L"2.0"},
    };
    for (const auto& r : rows) {
        auto eq = (*r.make)();
        std::wstring text;
        if (r.stored) {
            eq->setParameter(r.index, r.v);
            text = eq->getParameterText(r.index);
        } else {
            text = eq->getParameterText(r.index, r.v);
        }
        EXPECT_EQ(text, r.text) << r.index << " " << r.v;
    }
}

TEST(SeriesEQ, IndicesOutsideTheTableChangeNothing)
{
    FxEQ6 eq;
    // 7 is the first index past the table. The loop after this one checks that no refused write
    // landed in a valid parameter.
    for (int index : {-1, -100, 7, 1000}) {
        eq.setParameter(index, 0.9f);
        EXPECT_EQ(eq.getParameter(index), 0.0f) << index;
    }
    for (int i = 0; i < FxEQ6::kNumParams; ++i)
        EXPECT_EQ(eq.getParameter(i), 0.5f);
}

} // namespace

/*
 * Covers a compressor whose ratio knob snaps to fixed steps and whose level meter refreshes once
 * per window of samples. Laws and texts are read from instances that run no audio. The meter and
 * knee tests feed signals through instances from makeActive and read the result through
 * getRealtimeData, inputMeterDb or getCurrentReducedGain. Settings and envelope persist between
 * runs on one instance, and the knee test relies on this when it changes only the ratio.
 */
#include "Compressor/FxCompRack.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Narrows character by character, so it suits only ASCII texts.
std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

TEST(CompRack, RatioSnapsAtTheMidpointsAndTextsFollow)
{
    // The steps sit 0.001 apart from 0 to 0.005, and a value on a midpoint goes to the upper one:
    // 0.00049 stays at 1 while 0.0005 gives 4. Values past the last step, such as 1.0, stay on
    // ALL, which computes as 50:1.
    const struct {
        float value, ratio;
        const char* text;
    } steps[] = {
        {0.0f, 1.0f, "1"},      {0.00049f, 1.0f, "1"},  {0.0005f, 4.0f, "4"},   {0.0014f, 4.0f, "4"},
        {0.0015f, 8.0f, "8"},   {0.0025f, 12.0f, "12"}, {0.0035f, 20.0f, "20"}, {0.0044f, 20.0f, "20"},
        {0.0045f, 50.0f, "ALL"}, {1.0f, 50.0f, "ALL"},
    };
    for (const auto& s : steps) {
        FxCompRack fx;
        fx.setParameter(FxCompRack::kRatio, s.value);
        EXPECT_EQ(fx.ratio(), s.ratio) << s.value;
        EXPECT_EQ(narrow(fx.getParameterText(FxCompRack::kRatio)), s.text) << s.value;
    }
    FxCompRack fx;
    EXPECT_EQ(fx.ratio(), 4.0f);
    EXPECT_FLOAT_EQ(fx.thresholdDb(), -12.0f);
    EXPECT_NEAR(fx.attackSeconds(), 0.0401f, 1e-6f);
    EXPECT_NEAR(fx.releaseSeconds(), 0.575f, 1e-6f);
    EXPECT_EQ(fx.meterPosition(), 1);
    // The threshold is -60 + 60 * value dB, so 0.9 gives -6.
    const struct {
        int index;
        float value;
        const char* text;
    } texts[] = {
        {FxCompRack::kThreshold, 1.0f, "0dB"},   {FxCompRack::kThreshold, 0.9f, "-6.0dB"},
        {FxCompRack::kThreshold, 0.8f, "-12dB"}, {FxCompRack::kThreshold, 0.0f, "-60dB"},
        {FxCompRack::kAttack, 0.5f, "5.0"},      {FxCompRack::kRelease, 1.0f, "9.0"},
        {FxCompRack::kInput, 0.5f, "5.0"},       {FxCompRack::kMeter, 0.0f, "Preamp"},
        {FxCompRack::kMeter, 0.1f, "GR"},        {FxCompRack::kMeter, 0.2f, "Output"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(narrow(fx.getParameterText(t.index, t.value)), t.text) << t.index << " at " << t.value;
    // An index outside the parameter range, on either side, yields an empty text in both
    // overloads.
    EXPECT_EQ(fx.getParameterText(FxCompRack::kNumParams), L"");
    EXPECT_EQ(fx.getParameterText(-1, 0.5f), L"");
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxCompRack::kRatio),
              (FxCommon::TypeAndValueList{1, {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxCompRack::kMeter), (FxCommon::TypeAndValueList{2, {0.0f, 0.1f, 0.2f}}));
    // The knobs run backwards.
    fx.setParameter(FxCompRack::kAttack, 1.0f);
    fx.setParameter(FxCompRack::kRelease, 1.0f);
    // These are the short ends of the ranges. The 0.0401 s and 0.575 s of the fresh instance lie
    // midway between them and the long ends, 0.08 s and 1.1 s.
    EXPECT_NEAR(fx.attackSeconds(), 0.0002f, 1e-8f);
    EXPECT_NEAR(fx.releaseSeconds(), 0.05f, 1e-7f);
}

TEST(CompRack, MetersRefreshEvery2206SamplesAt44k1)
{
    platform::ScopedFlushToZero ftz;
    float v = 0.0f;
    // The gain reduction reads -100 dB until the first sample.
    ASSERT_TRUE(FxCompRack().getRealtimeData(1, &v, 4));
    EXPECT_EQ(v, -100.0f);
    // After silence the meters read 20 log10(0), reported as -20 dB.
    auto fx = testsig::makeActive<FxCompRack>(44100.0f);
    ASSERT_TRUE(fx->getRealtimeData(0, &v, 4));
    EXPECT_EQ(v, -20.0f);
    ASSERT_TRUE(fx->getRealtimeData(2, &v, 4));
    EXPECT_EQ(v, -20.0f);
    // An unknown meter id and a size other than the four bytes of a float are both refused.
    EXPECT_FALSE(fx->getRealtimeData(3, &v, 4));
    EXPECT_FALSE(fx->getRealtimeData(0, &v, 3));

    // A rising ramp: every window's peak is new.
    std::vector<int> changes;
    float last = fx->inputMeterDb();
    // Three windows' worth of samples contains exactly three refreshes wherever the window counter
    // stands at the start. That is why only the distances between changes are checked, not their
    // absolute positions.
    for (int t = 0; t < 3 * 2206; ++t) {
        std::vector<float> one{1.0e-4f * static_cast<float>(t + 1)};
        // Feeding one sample per call ties each change of the meter to a single t.
        testsig::runMono(*fx, one, 1);
        // A refresh is visible only when the reading differs, so equal peaks in two windows would
        // hide one.
        if (fx->inputMeterDb() != last) {
            changes.push_back(t);
            last = fx->inputMeterDb();
        }
    }
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[1] - changes[0], 2206);
    EXPECT_EQ(changes[2] - changes[1], 2206);
}

TEST(CompRack, HardKneeAtTheThreshold)
{
    platform::ScopedFlushToZero ftz;
    const auto tone = testsig::sine(1000.0f, 1.0f, 48000, 48000.0f);
    // At 0 dB only levels at or above full scale are touched.
    auto open = testsig::makeActive<FxCompRack>(48000.0f);
    open->setParameter(FxCompRack::kThreshold, 1.0f);
    testsig::runMono(*open, testsig::sine(1000.0f, 0.9f, 48000, 48000.0f));
    // A 0.9 peak stays under the 0 dB threshold, so the reduction must be exactly zero, not merely
    // small.
    EXPECT_EQ(open->getCurrentReducedGain(), 0.0f);

    auto fx = testsig::makeActive<FxCompRack>(48000.0f);
    // The fastest attack and slowest release hold the envelope close to the sine's peak between
    // cycles.
    fx->setParameter(FxCompRack::kAttack, 1.0f);
    fx->setParameter(FxCompRack::kRelease, 0.0f);
    testsig::runMono(*fx, tone);
    // The full-scale peak is 12 dB over the default -12 dB threshold. At 4:1 the reduction is 12 *
    // (0.25 - 1) = -9 dB; at 50:1, below, it is -11.76 dB.
    EXPECT_NEAR(fx->getCurrentReducedGain(), 12.0f * (0.25f - 1.0f), 0.15f);
    fx->setParameter(FxCompRack::kRatio, 1.0f);
    testsig::runMono(*fx, tone);
    EXPECT_NEAR(fx->getCurrentReducedGain(), 12.0f * (1.0f / 50.0f - 1.0f), 0.15f);
}

TEST(CompRack, HostileValuesKeepTimesInRange)
{
    for (float bad : {-1.0f, 1.0025f, 2.0f, 1.0e9f, -1.0e9f, NAN, INFINITY, -INFINITY}) {
        FxCompRack fx;
        for (int index = 0; index < FxCompRack::kNumParams; ++index)
            fx.setParameter(index, bad);
        // Comparisons with NaN are false, so a NaN that reached the ratio or the times would fail
        // these bounds as well.
        EXPECT_GE(fx.ratio(), 1.0f) << bad;
        EXPECT_GE(fx.attackSeconds(), 0.0002f) << bad;
        EXPECT_LE(fx.attackSeconds(), 0.08f) << bad;
        EXPECT_GE(fx.releaseSeconds(), 0.05f) << bad;
        EXPECT_LE(fx.releaseSeconds(), 1.1f) << bad;
    }
}

} // namespace

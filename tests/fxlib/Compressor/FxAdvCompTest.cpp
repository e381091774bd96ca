#include "Compressor/FxAdvComp.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Unity gains, peak detection, the given look-ahead and mix, settled on
// silence.
std::unique_ptr<FxAdvComp> plainComp(bool lookAhead, float mix)
{
    auto fx = testsig::makeActive<FxAdvComp>(kRate, 0);
    fx->setParameter(FxAdvComp::kInput, 0.5f);
    fx->setParameter(FxAdvComp::kOutput, 0.5f);
    fx->setParameter(FxAdvComp::kDetection, 0.0f);
    fx->setParameter(FxAdvComp::kLookAhead, lookAhead ? 1.0f : 0.0f);
    fx->setParameter(FxAdvComp::kMix, mix);
    testsig::runMono(*fx, std::vector<float>(8192, 0.0f));
    return fx;
}

TEST(AdvComp, DefaultsAndTexts)
{
    FxAdvComp fx;
    EXPECT_FLOAT_EQ(fx.thresholdDb(), -20.0f);
    EXPECT_NEAR(fx.kneeLowDb(), -25.0f, 1e-5f);
    EXPECT_NEAR(fx.kneeHighDb(), -15.0f, 1e-5f);
    EXPECT_NEAR(fx.ratio(), 5.08f, 0.01f);
    EXPECT_NEAR(fx.attackSeconds(), 0.000310f, 0.000001f);
    EXPECT_NEAR(fx.releaseSeconds(), 0.361f, 0.001f);
    EXPECT_FLOAT_EQ(fx.highPassHz(), 22.0f);
    EXPECT_FLOAT_EQ(fx.lowPassHz(), 10000.0f);

    const struct {
        int index;
        float value;
        const char* text;
    } cases[] = {
        {FxAdvComp::kInput, 0.5f, "0dB"},       {FxAdvComp::kThreshold, 0.66f, "-20dB"},
        {FxAdvComp::kThreshold, 1.0f, "-40dB"}, {FxAdvComp::kRatio, 0.4f, "5.1:1"},
        {FxAdvComp::kAttack, 0.25f, "0.31ms"},  {FxAdvComp::kAttack, 0.6f, "6.8ms"},
        {FxAdvComp::kAttack, 1.0f, "30ms"},     {FxAdvComp::kRelease, 1.0f, "1100ms"},
        {FxAdvComp::kRelease, 0.0f, "50ms"},    {FxAdvComp::kOutput, 0.6f, "4.0dB"},
        {FxAdvComp::kMix, 0.5f, "50%"},         {FxAdvComp::kKnee, 0.5f, "5.0"},
        {FxAdvComp::kLookAhead, 0.5f, "ON"},    {FxAdvComp::kLookAhead, 0.4f, "OFF"},
        {FxAdvComp::kDetection, 0.5f, "PEAK"},  {FxAdvComp::kDetection, 0.51f, "RMS"},
        {FxAdvComp::kHighPass, 0.0f, "20Hz"},   {FxAdvComp::kLowPass, 1.0f, "10000Hz"},
        {FxAdvComp::kLowPass, 0.0f, "1000Hz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(narrow(fx.getParameterText(c.index, c.value)), c.text) << c.index << " at " << c.value;
    // The stored mix reads the glided mix, 0 before any audio.
    EXPECT_EQ(narrow(fx.getParameterText(FxAdvComp::kMix)), "0%");
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxAdvComp::kLookAhead).first, 1);
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxAdvComp::kKnee).first, 0);
    fx.setParameter(FxAdvComp::kKnee, 0.0f);
    EXPECT_FLOAT_EQ(fx.kneeLowDb(), -20.0f);
    EXPECT_FLOAT_EQ(fx.kneeHighDb(), -20.0f);
}

// The steady gain of a 1 kHz tone at an RMS level in dB: identity below the
// knee, the parabola inside it, the straight law from the threshold above.
TEST(AdvComp, RmsGainFollowsTheSoftKneeLaw)
{
    platform::ScopedFlushToZero ftz;
    const float ratio = FxAdvComp().ratio();
    const float slope = 1.0f / ratio - 1.0f;
    const struct {
        float levelDb, gainDb;
    } cases[] = {
        {-40.0f, 0.0f},
        {-20.0f, slope * 25.0f / 20.0f},
        {-5.0f, slope * 15.0f},
        {0.0f, slope * 20.0f},
    };
    for (const auto& c : cases) {
        auto fx = testsig::makeActive<FxAdvComp>(kRate);
        fx->setParameter(FxAdvComp::kAttack, 0.0f);
        const float amplitude = std::pow(10.0f, c.levelDb / 20.0f) * std::sqrt(2.0f);
        testsig::runMono(*fx, testsig::sine(1000.0f, amplitude, 48000, kRate));
        const float gainDb = 20.0f * std::log10(fx->currentGain());
        if (c.gainDb == 0.0f)
            EXPECT_EQ(fx->currentGain(), 1.0f) << c.levelDb;
        else
            EXPECT_NEAR(gainDb, c.gainDb, 0.05f) << c.levelDb;
    }
}

TEST(AdvComp, LookAheadDelaysWetAndDryBy47SamplesAt48k)
{
    platform::ScopedFlushToZero ftz;
    const auto in = testsig::guitar(4800, kRate);
    std::vector<float> quiet(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        quiet[i] = 0.01f * in[i];
    auto reference = plainComp(false, 1.0f);
    auto wet = plainComp(true, 1.0f);
    auto dry = plainComp(true, 0.0f);
    EXPECT_EQ(wet->lookAheadSamples(), 48);
    const auto y = testsig::runMono(*reference, quiet);
    const auto yWet = testsig::runMono(*wet, quiet);
    const auto yDry = testsig::runMono(*dry, quiet);
    // The glided mix and output gain stop a few millionths short of 1, where
    // one step no longer moves them.
    for (size_t i = 0; i + 47 < y.size(); ++i) {
        ASSERT_NEAR(yWet[i + 47], y[i], 1e-5f * std::fabs(y[i]) + 1e-8f) << i;
        ASSERT_NEAR(yDry[i + 47], y[i], 1e-5f * std::fabs(y[i]) + 1e-8f) << i;
    }
    for (size_t i = 0; i < 47; ++i)
        EXPECT_EQ(yWet[i], 0.0f);
    // Without look-ahead the dry part is the raw input.
    auto raw = plainComp(false, 0.0f);
    raw->setParameter(FxAdvComp::kInput, 1.0f);
    EXPECT_EQ(testsig::runMono(*raw, quiet), quiet);
}

TEST(AdvComp, ReductionMeterMovesOnEachReadAndLevelsClamp)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<FxAdvComp>(kRate);
    float v = 1.0f;
    EXPECT_FALSE(fx->getRealtimeData(1, &v, 3));
    EXPECT_FALSE(fx->getRealtimeData(1, nullptr, 4));
    EXPECT_FALSE(fx->getRealtimeData(3, &v, 4));
    EXPECT_EQ(fx->realtimeDataSize(2), 4);
    EXPECT_EQ(fx->realtimeDataSize(3), 0);
    ASSERT_TRUE(fx->getRealtimeData(0, &v, 4));
    EXPECT_EQ(v, -20.0f);

    testsig::runMono(*fx, testsig::sine(1000.0f, 1.0f, 24000, kRate));
    const float target = 20.0f * std::log10(fx->currentGain());
    ASSERT_LT(target, -10.0f);
    ASSERT_TRUE(fx->getRealtimeData(1, &v, 4));
    EXPECT_NEAR(v, 0.6f * target, 1e-4f);
    // A second read moves on toward the reduction; past -20 dB it is clamped.
    EXPECT_NEAR(fx->getCurrentReducedGain(), 0.84f * target, 1e-4f);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(fx->getRealtimeData(1, &v, 4));
    EXPECT_EQ(v, std::max(target, -20.0f));
    ASSERT_TRUE(fx->getRealtimeData(0, &v, 4));
    EXPECT_EQ(v, 0.0f + std::min(3.0f, std::max(-20.0f, v)));
    EXPECT_GT(v, -1.0f);
}

// A rate change re-applies the times and the filters: an instance moved to
// 96 kHz answers as one made there.
TEST(AdvComp, RateChangeReappliesTimesAndFilters)
{
    platform::ScopedFlushToZero ftz;
    auto moved = std::make_unique<FxAdvComp>();
    moved->prepare(44100.0f, moved->maxBlockSize());
    moved->prepare(96000.0f, moved->maxBlockSize());
    moved->powerOn(true);
    auto made = std::make_unique<FxAdvComp>();
    made->prepare(96000.0f, made->maxBlockSize());
    made->powerOn(true);
    for (auto* fx : {moved.get(), made.get()})
        fx->setParameter(FxAdvComp::kLookAhead, 1.0f);
    const auto in = testsig::guitar(9600, 96000.0f);
    EXPECT_EQ(testsig::runMono(*moved, in), testsig::runMono(*made, in));
    EXPECT_EQ(moved->rmsWindow(), 960);
    EXPECT_EQ(moved->lookAheadSamples(), 96);
}

TEST(AdvComp, HostileValuesKeepRatioAndTimesInRange)
{
    for (float bad : {-1.0f, 2.0f, 1.0e9f, -1.0e9f, NAN, INFINITY, -INFINITY}) {
        FxAdvComp fx;
        for (int index = 0; index < FxAdvComp::kNumParams; ++index)
            fx.setParameter(index, bad);
        EXPECT_GE(fx.ratio(), 1.0f) << bad;
        EXPECT_LE(fx.ratio(), 20.0f) << bad;
        EXPECT_GE(fx.attackSeconds(), 0.00002f) << bad;
        EXPECT_LE(fx.attackSeconds(), 0.030001f) << bad;
        EXPECT_GE(fx.releaseSeconds(), 0.05f) << bad;
        EXPECT_LE(fx.releaseSeconds(), 1.1f) << bad;
        EXPECT_TRUE(std::isfinite(fx.kneeLowDb()) && std::isfinite(fx.kneeHighDb())) << bad;
        if (!std::isnan(bad)) {
            EXPECT_EQ(fx.getParameter(FxAdvComp::kRatio), bad);
        }
    }
}

} // namespace

// A stereo pair runs its two channels' filters, mixes and meters side by
// side where it can: each channel's output and meters are those it gives
// alone, whatever the other's settings, while the input gains glide, the
// high-passes take either form, the output glides settle, or one channel
// reads its look-ahead.
TEST(AdvComp, PairedChannelsGiveWhatEachGivesAlone)
{
    platform::ScopedFlushToZero ftz;
    struct Setting {
        const char* what;
        float inputB, highPassB; // high pass 0: 22 Hz (the scalar form), 0.5: 87 Hz
        float lookAheadB;
    };
    const Setting settings[] = {{"same settings", 0.5f, 0.0f, 0.0f},
                                {"input B gliding", 0.8f, 0.0f, 0.0f},
                                {"high-pass B in the other form", 0.5f, 0.5f, 0.0f},
                                {"both high-passes in the other form", 0.3f, 0.5f, 0.0f},
                                {"look-ahead on B", 0.5f, 0.0f, 1.0f}};
    // Long enough for the mix and output glides to settle.
    const std::vector<float> left = testsig::guitar(6000, kRate, 3), right = testsig::guitar(6000, kRate, 7);
    // Each run reads its own copy: a block may leave work in its input.
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        FxAdvComp* made[4];
        std::vector<std::unique_ptr<FxAdvComp>> fx;
        for (int k = 0; k < 4; ++k) {
            fx.push_back(testsig::makeActive<FxAdvComp>(kRate, 0));
            made[k] = fx.back().get();
        }
        // 0 and 1 run as a pair, 2 and 3 alone with the same settings.
        for (int k : {1, 3}) {
            made[k]->setParameter(FxAdvComp::kInput, s.inputB);
            made[k]->setParameter(FxAdvComp::kHighPass, s.highPassB);
            made[k]->setParameter(FxAdvComp::kThreshold, 0.8f);
            made[k]->setParameter(FxAdvComp::kLookAhead, s.lookAheadB);
        }
        if (s.highPassB > 0.0f && s.inputB < 0.5f)
            for (int k : {0, 2})
                made[k]->setParameter(FxAdvComp::kHighPass, s.highPassB);
        std::vector<float> outL(left.size()), outR(right.size()), aloneL(left.size()), aloneR(right.size());
        std::vector<float> pairL = left, pairR = right, soloL = left, soloR = right;
        for (size_t at = 0; at < left.size(); at += 100) {
            float* inA = pairL.data() + at;
            float* inB = pairR.data() + at;
            float* pa = outL.data() + at;
            float* pb = outR.data() + at;
            FxCommon::ProcessParam mine{1, 100, &inA, &pa};
            FxCommon::ProcessParam theirs{1, 100, &inB, &pb};
            ASSERT_TRUE(made[0]->processPaired(*made[1], mine, theirs));
            float* qa = aloneL.data() + at;
            float* qb = aloneR.data() + at;
            float* soloA = soloL.data() + at;
            float* soloB = soloR.data() + at;
            made[2]->process(&soloA, &qa, 100);
            made[3]->process(&soloB, &qb, 100);
        }
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_EQ(outL[i], aloneL[i]) << "sample " << i;
            ASSERT_EQ(outR[i], aloneR[i]) << "sample " << i;
        }
        for (int id = 0; id < 3; ++id) {
            float paired = 0.0f, alone = 0.0f;
            made[1]->getRealtimeData(id, &paired, 4);
            made[3]->getRealtimeData(id, &alone, 4);
            EXPECT_EQ(paired, alone) << "meter " << id;
        }
    }
}

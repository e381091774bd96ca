#include "Modulation/FxJHSKodiak.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using P = FxJHSKodiak::Param;
constexpr float kRate = 48000.0f;

// Discrete positions of the four-way knobs.
constexpr float kSine = 0.0f, kRhythmic = 0.4f, kRamp = 1.0f;
constexpr float kQuarter = 0.0f, kEighth = 0.32f, kTriplet = 0.6f, kSixteenth = 1.0f;

class KodiakTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static std::unique_ptr<FxJHSKodiak> make() { return testsig::makeActive<FxJHSKodiak>(kRate, 2048, 128); }

    // Runs a steady 1.0 through the effect: the output is its gain.
    static std::vector<float> gains(FxJHSKodiak& fx, int n, int block = 128)
    {
        return testsig::runMono(fx, std::vector<float>(static_cast<size_t>(n), 1.0f), block);
    }

    // Depth 1 at unity level: the output is the modulation itself.
    static std::unique_ptr<FxJHSKodiak> fullDepth(float wave, float rateKnob, float division)
    {
        auto fx = make();
        fx->setParameter(P::kDepth, 1.0f);
        fx->setParameter(P::kWave, wave);
        fx->setParameter(P::kDivision, division);
        fx->setParameter(P::kRate, rateKnob);
        gains(*fx, static_cast<int>(kRate)); // level, depth and rate glide in
        fx->setParameter(P::kWave, wave);    // the wave starts over
        return fx;
    }

    // Upward crossings of a level: one per period of the wave.
    static int crossings(const std::vector<float>& v, float level)
    {
        int count = 0;
        for (size_t i = 1; i < v.size(); ++i)
            count += v[i - 1] < level && v[i] >= level ? 1 : 0;
        return count;
    }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(KodiakTest, LevelLawAtDepthZero)
{
    const std::pair<float, float> rows[] = {{0.0005f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {1.0f, 3.981f}};
    for (auto [knob, gain] : rows) {
        auto fx = make();
        fx->setParameter(P::kDepth, 0.0f);
        fx->setParameter(P::kLevel, knob);
        const auto out = gains(*fx, 4096);
        EXPECT_NEAR(out.back(), gain, 1e-3f) << "level " << knob;
    }
}

TEST_F(KodiakTest, RateTextFollowsKnobDivisionAndTempo)
{
    struct Row {
        float rate, division, sync, bpm;
        const wchar_t* text;
    };
    const Row rows[] = {
        {0.0f, kQuarter, 0, 60, L"0.60 Hz"},     {0.5f, kQuarter, 0, 60, L"1.22 Hz"},
        {1.0f, kQuarter, 0, 60, L"30.00 Hz"},    {0.75f, kQuarter, 0, 60, L"4.15 Hz"},
        {0.5f, kEighth, 0, 60, L"1.63 Hz"},      {0.5f, kTriplet, 0, 60, L"2.44 Hz"},
        {0.5f, kSixteenth, 0, 60, L"3.66 Hz"},   {0.5f, kQuarter, 1, 60, L"1.00 Hz"},
        {0.5f, kEighth, 1, 60, L"2.00 Hz"},      {0.0f, kTriplet, 1, 60, L"3.00 Hz"},
        {0.9f, kSixteenth, 1, 120, L"8.00 Hz"},
    };
    for (const Row& row : rows) {
        FxJHSKodiak fx;
        fx.setBpm(row.bpm);
        fx.setParameter(P::kRate, row.rate);
        fx.setParameter(P::kDivision, row.division);
        fx.setParameter(P::kSync, row.sync);
        EXPECT_EQ(fx.getParameterText(P::kRate), row.text)
            << "rate " << row.rate << " division " << row.division << " sync " << row.sync;
    }
    EXPECT_EQ(FxJHSKodiak().getParameterText(P::kRate), L"1.63 Hz"); // the constructor's 8th at 1.22 Hz
}

TEST_F(KodiakTest, SyncedRateFollowsTempoChangesAndRestoreOrder)
{
    auto fx = make();
    fx->setBpm(120.0f);
    // A preset restores its values in index order: sync comes after rate.
    const float preset[] = {0.5f, 0.2f, kSixteenth, 1.0f, kSine, 1.0f};
    for (int i = 0; i < P::kNumParams; ++i)
        fx->setParameter(i, preset[i]);
    EXPECT_EQ(fx->getParameterText(P::kRate), L"8.00 Hz");
    fx->setBpm(90.0f);
    EXPECT_EQ(fx->getParameterText(P::kRate), L"6.00 Hz");

    // The wave itself runs at the new tempo: six periods a second.
    gains(*fx, static_cast<int>(kRate));
    const auto out = gains(*fx, 2 * static_cast<int>(kRate));
    EXPECT_NEAR(crossings(out, 0.9f), 12, 1);

    fx->setParameter(P::kSync, 0.0f);
    EXPECT_EQ(fx->getParameterText(P::kRate), L"2.48 Hz"); // free again: 0.83 Hz at 0.2 of the knob, times 3
}

TEST_F(KodiakTest, SineMovesInFourSteps)
{
    auto fx = fullDepth(kSine, 0.5f, kQuarter);
    const auto out = gains(*fx, 2 * static_cast<int>(kRate));
    const float levels[] = {0.4f, 0.8f, 1.0f, 1.2f};
    int onLevel[4] = {};
    int between = 0;
    for (float v : out) {
        ASSERT_GE(v, 0.4f);
        ASSERT_LE(v, 1.2f);
        bool on = false;
        for (int k = 0; k < 4; ++k)
            if (std::fabs(v - levels[k]) < 1e-3f) {
                ++onLevel[k];
                on = true;
            }
        between += on ? 0 : 1;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(onLevel[k], static_cast<int>(out.size()) / 20) << "level " << levels[k];
    // Only the 1 ms glides lie between the steps.
    EXPECT_LT(between, static_cast<int>(out.size()) / 20);
}

TEST_F(KodiakTest, RampHoldsLowRisesAndHoldsHighWithTheRealtimeValue)
{
    auto fx = fullDepth(kRamp, 0.5f, kQuarter);
    const int period = static_cast<int>((1.0f / 1.22f) * kRate);
    const int block = 64;
    std::vector<float> out;
    int realtimeOnes = 0, realtimeZeros = 0, blocks = 0;
    for (int done = 0; done < period; done += block) {
        const auto part = gains(*fx, block, block);
        out.insert(out.end(), part.begin(), part.end());
        float realtime = -1.0f;
        ASSERT_TRUE(fx->getRealtimeData(0, &realtime, sizeof realtime));
        // The value the page reads follows the block's last gain.
        EXPECT_NEAR(realtime, 1.0f - (part.back() - 0.4f) / 1.3f, 1e-5f);
        realtimeOnes += realtime > 0.9999f ? 1 : 0;
        realtimeZeros += realtime < 1e-4f ? 1 : 0;
        ++blocks;
    }
    out.resize(static_cast<size_t>(period));
    const auto share = [&](auto test) {
        return static_cast<double>(std::count_if(out.begin(), out.end(), test)) / period;
    };
    // The level and depth glides leave the gain a few ulp short of exact.
    EXPECT_NEAR(share([](float v) { return v < 0.4001f; }), 0.50, 0.005);
    EXPECT_NEAR(share([](float v) { return v >= 0.4001f && v < 1.6999f; }), 0.45, 0.005);
    EXPECT_NEAR(share([](float v) { return v >= 1.6999f; }), 0.05, 0.005);
    EXPECT_NEAR(static_cast<double>(realtimeOnes) / blocks, 0.50, 0.01);
    EXPECT_NEAR(static_cast<double>(realtimeZeros) / blocks, 0.05, 0.01);
}

TEST_F(KodiakTest, RampKeepsMovingAfterARateStepMidPeriod)
{
    auto fx = fullDepth(kRamp, 0.0f, kQuarter); // 0.6 Hz
    gains(*fx, static_cast<int>(0.7f * kRate / 0.6f)); // into the rise
    fx->setParameter(P::kRate, 1.0f);                  // 30 Hz: the period is now far shorter than the count
    gains(*fx, static_cast<int>(0.2f * kRate));
    const auto out = gains(*fx, static_cast<int>(kRate));
    EXPECT_NEAR(crossings(out, 1.05f), 30, 1);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 0.4f, 1e-3f);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 1.6f);
}

TEST_F(KodiakTest, RhythmicPatternSpansFourPeriods)
{
    auto fx = make();
    fx->setBpm(120.0f);
    fx->setParameter(P::kDepth, 1.0f);
    fx->setParameter(P::kDivision, kQuarter);
    fx->setParameter(P::kSync, 1.0f); // 2 Hz: four beats make a two-second pattern
    fx->setParameter(P::kWave, kRhythmic);
    gains(*fx, static_cast<int>(kRate));
    fx->setParameter(P::kWave, kRhythmic); // the pattern starts over
    const int pattern = 2 * static_cast<int>(kRate);
    const auto out = gains(*fx, 2 * pattern);
    for (int t = 1000; t < pattern; ++t)
        ASSERT_NEAR(out[static_cast<size_t>(t)], out[static_cast<size_t>(t + pattern)], 1e-4f) << "sample " << t;
    // The middle of segments, in 32nds of the pattern: the held 0.4 of the
    // first, the glide from 0.4 to 0.6 of the fifth (halfway), the held 1.6
    // and 1.65 accents of the sixth and eighth.
    const std::pair<float, float> points[] = {{1.0f, 0.4f}, {8.5f, 0.5f}, {11.0f, 1.6f}, {15.0f, 1.65f}};
    for (auto [at, gain] : points)
        EXPECT_NEAR(out[static_cast<size_t>(at / 32.0f * pattern)], gain, 2e-3f) << at << "/32";
}

TEST_F(KodiakTest, RealtimeItemHonoursItsSize)
{
    FxJHSKodiak fx;
    EXPECT_EQ(fx.realtimeDataSize(0), 4);
    EXPECT_EQ(fx.realtimeDataSize(1), 0);
    unsigned char bytes[8];
    std::memset(bytes, 0xA5, sizeof bytes);
    EXPECT_FALSE(fx.getRealtimeData(0, bytes, 3));
    EXPECT_FALSE(fx.getRealtimeData(1, bytes, 8));
    EXPECT_FALSE(fx.getRealtimeData(0, nullptr, 4));
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0xA5);
    EXPECT_TRUE(fx.getRealtimeData(0, bytes, 8));
    EXPECT_EQ(bytes[4], 0xA5); // one float only
}

} // namespace

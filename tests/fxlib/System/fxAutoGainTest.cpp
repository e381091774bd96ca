#include "System/fxAutoGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A powered-on automatic gain at 44100 Hz, fed blocks of constant value.
class AutoGainTest : public ::testing::Test {
protected:
    static constexpr int kBlock = 441;

    void SetUp() override
    {
        fx.prepare(44100.0f, fx.maxBlockSize());
        fx.powerOn(true);
        run(0.0f, 1); // the bypassed block of the power switch; the gain has not moved
    }

    // Runs blocks of a constant input on both channels (channels 1 or 2).
    void run(float value, int blocks, int channels = 2, int n = kBlock)
    {
        left.assign(static_cast<size_t>(n), value);
        right.assign(static_cast<size_t>(n), value);
        for (int b = 0; b < blocks; ++b) {
            std::fill(left.begin(), left.end(), value);
            std::fill(right.begin(), right.end(), value);
            float* io[2] = {left.data(), right.data()};
            fxAutoGain::ProcessParam p{channels, n, io, io, io};
            fx.process(p);
        }
    }

    float meter(int id)
    {
        float m = -1.0f;
        EXPECT_TRUE(fx.getRealtimeData(id, &m, 4));
        return m;
    }

    // Idle long enough for the glide to reach the target.
    void settle() { run(0.0f, 400); }

    fxAutoGain fx;
    std::vector<float> left, right;
};

TEST_F(AutoGainTest, DefaultsAndTheirTexts)
{
    fxAutoGain fresh;
    EXPECT_EQ(fresh.getParameter(fxAutoGain::kLevel), 0.85f);
    EXPECT_EQ(fresh.getParameterText(fxAutoGain::kLevel), L"0.0 dB");
    EXPECT_EQ(fresh.getParameterText(fxAutoGain::kSearchLength), L"4.0 sec");
    EXPECT_EQ(fresh.getParameterText(fxAutoGain::kSearch), L"Off");
    EXPECT_EQ(fresh.getParameterText(fxAutoGain::kSearch, 0.7f), L"On");
    EXPECT_EQ(fresh.getParameterText(fxAutoGain::kMapDb0), L"60.0");
    EXPECT_EQ(fresh.getParameter(fxAutoGain::kMapPos1), 0.7f);
    EXPECT_EQ(fresh.getParameter(13), 0.0f);
    EXPECT_EQ(fresh.getNumParameters(), 13);
    EXPECT_EQ(fresh.getParameterTypeAndValueList(fxAutoGain::kSearch).second, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(fresh.getParameterTypeAndValueList(fxAutoGain::kMapDb5).second, (std::vector<float>{-100, -48}));
}

TEST_F(AutoGainTest, LevelMapGivesTheDocumentedLevelsAndClampsTheKnob)
{
    struct Row {
        float knob, db;
    };
    for (const Row r : {Row{0.0f, -60}, Row{0.2f, -36}, Row{0.3f, -24}, Row{0.5f, -12}, Row{0.7f, -6}, Row{0.85f, 0},
                        Row{1.0f, 6}, Row{1.7f, 6}, Row{-0.5f, -60}, Row{0.1f, -48}, Row{0.6f, -9}}) {
        SCOPED_TRACE(::testing::Message() << "knob " << r.knob);
        fxAutoGain a;
        const float gain = a.setLevelValue(r.knob);
        EXPECT_NEAR(gain, std::pow(10.0f, r.db / 20.0f), 2e-5f * std::pow(10.0f, r.db / 20.0f));
        if (r.knob >= 0.0f && r.knob <= 1.0f) {
            EXPECT_NEAR(a.getNewParameterValue(r.db), r.knob, 1e-5f);
        }
    }
    fx.setParameter(fxAutoGain::kLevel, 0.5f);
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"-12.0 dB");
    fx.setParameter(fxAutoGain::kLevel, 1.7f);
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"6.0 dB");
    EXPECT_EQ(fx.getParameter(fxAutoGain::kLevel), 1.7f);
    // The inverse map clamps the level to the map's range, then the position to 0..1.
    EXPECT_EQ(fx.getNewParameterValue(20.0f), 1.0f);
    EXPECT_EQ(fx.getNewParameterValue(-200.0f), 0.0f);
}

TEST_F(AutoGainTest, KnobHalfWayAppliesMinusTwelveDecibels)
{
    fx.setParameter(fxAutoGain::kLevel, 0.5f);
    settle();
    run(0.5f, 1);
    // The float glide stalls a few parts in 1e5 short of its target.
    EXPECT_NEAR(left.back(), 0.5f * 0.25118864f, 1e-5f);
    EXPECT_NEAR(right.back(), 0.5f * 0.25118864f, 1e-5f);
}

TEST_F(AutoGainTest, SearchLengthIsRoundedToWholeSeconds)
{
    for (const auto& [v, text] : {std::pair{1.0f, L"10.0 sec"}, std::pair{0.0f, L"2.0 sec"}, std::pair{0.3f, L"4.0 sec"}}) {
        fx.setParameter(fxAutoGain::kSearchLength, v);
        EXPECT_EQ(fx.getParameterText(fxAutoGain::kSearchLength), text);
    }
}

TEST_F(AutoGainTest, MapEditsApplyWhicheverIsWrittenLast)
{
    settle();
    fx.setParameter(fxAutoGain::kMapDb1, -3.0f);
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"1.5 dB");
    // A preset restores in index order: the knob first, then the map.
    fxAutoGain restored;
    const float preset[fxAutoGain::kNumParams] = {0, 0.25f, 0.75f, 0.8f, 0.6f, 0.4f, 0.2f, 12, 7.2f, 2.4f, -2.4f, -7.2f, -12};
    for (int i = 0; i < fxAutoGain::kNumParams; ++i)
        restored.setParameter(i, preset[i]);
    EXPECT_EQ(restored.getParameterText(fxAutoGain::kLevel), L"6.0 dB");
}

TEST_F(AutoGainTest, GlideFadesInFromSilenceAndChannelOneContinuesChannelZero)
{
    constexpr int n = 1000;
    constexpr int fade = 132; // the power switch's 3 ms ramps at 44100 Hz
    run(1.0f, 1, 2, n);
    for (int i : {fade, 500, n - 1}) {
        EXPECT_NEAR(left[static_cast<size_t>(i)], 1.0f - std::pow(0.999f, static_cast<float>(i + 1)), 1e-5f) << i;
        EXPECT_NEAR(right[static_cast<size_t>(i)], 1.0f - std::pow(0.999f, static_cast<float>(n + i + 1)), 1e-5f) << i;
    }
}

TEST_F(AutoGainTest, TimedSearchLowersTheLevelUntilPeaksSitAtMinusSixAndEnds)
{
    settle(); // the gain is now 1.0
    fx.setParameter(fxAutoGain::kSearch, 1.0f);
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kSearch), L"On");
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"6.0 dB");

    run(0.9f, 1);
    // 20 log10(0.5 / 0.9 x 1.9953): the first block's peak met a gain of 1.0.
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"0.9 dB");
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kSearch), L"Off");
    EXPECT_NEAR(fx.getParameter(fxAutoGain::kLevel), fx.getNewParameterValue(0.8924f), 1e-4f);

    // Later blocks lower it further while the gained input passes 0.5, down to 0.5 / 0.9.
    run(0.9f, 399 - 1);
    EXPECT_NEAR(std::fabs(left.back()), 0.5f, 0.01f);
    EXPECT_NEAR(meter(fxAutoGain::kOutputPeak0), (20.0f * std::log10(0.5f) + 60.0f) / 60.0f, 0.005f);
    const float found = fx.getParameter(fxAutoGain::kLevel);

    // 4 s at 44100 Hz are 400 blocks of 441: the search has ended, a louder input changes nothing.
    run(0.0f, 1);
    run(1.0f, 50);
    EXPECT_EQ(fx.getParameter(fxAutoGain::kLevel), found);
}

TEST_F(AutoGainTest, QuietSignalLeavesATimedSearchAtPlusSix)
{
    settle();
    fx.setParameter(fxAutoGain::kSearch, 1.0f);
    run(0.2f, 500);
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"6.0 dB");
    EXPECT_NEAR(left.back(), 0.2f * 1.9952623f, 1e-5f);
}

TEST_F(AutoGainTest, ContinuousSearchEndsSearchLengthAfterItIsSwitchedOff)
{
    settle();
    fx.setParameter(fxAutoGain::kSearchLength, 0.0f); // 2 s
    fx.setParameter(fxAutoGain::kSearch, 2.0f);
    EXPECT_EQ(fx.getParameterText(fxAutoGain::kLevel), L"0.0 dB");
    run(0.1f, 1000); // far longer than 2 s: a continuous search does not count
    fx.setParameter(fxAutoGain::kSearch, 0.0f);
    run(0.1f, 199);
    run(0.9f, 1); // still searching: the loud block lowers the level
    const float lowered = fx.getParameter(fxAutoGain::kLevel);
    EXPECT_LT(lowered, 0.85f);
    run(0.9f, 5); // the count reached 2 s with the block before: no more corrections
    EXPECT_EQ(fx.getParameter(fxAutoGain::kLevel), lowered);
}

TEST_F(AutoGainTest, MetersReadPeaksOnASixtyDecibelScale)
{
    run(1.0f, 1, 1);
    EXPECT_EQ(meter(fxAutoGain::kInputPeak0), 1.0f);
    EXPECT_EQ(meter(fxAutoGain::kInputPeak1), 0.0f) << "one-channel blocks leave channel 1 at 0";
    EXPECT_EQ(meter(fxAutoGain::kOutputPeak1), 0.0f);
    run(0.0f, 1);
    EXPECT_EQ(meter(fxAutoGain::kInputPeak0), 0.0f);
    float m = 7.0f;
    EXPECT_FALSE(fx.getRealtimeData(4, &m, 4));
    EXPECT_FALSE(fx.getRealtimeData(0, nullptr, 4));
    EXPECT_FALSE(fx.getRealtimeData(0, &m, 2)) << "no room for a float";
    EXPECT_EQ(m, 7.0f);
    EXPECT_EQ(fx.realtimeDataSize(3), 4);
    EXPECT_EQ(fx.realtimeDataSize(4), 0);
}

TEST_F(AutoGainTest, DegenerateMapsStayFinite)
{
    // Breakpoints and levels made equal through the parameters: no 0 / 0.
    for (int i = fxAutoGain::kMapPos1; i <= fxAutoGain::kMapDb5; ++i)
        fx.setParameter(i, i <= fxAutoGain::kMapPos4 ? 1.0f : 2.0f);
    fx.setParameter(fxAutoGain::kLevel, 1.0f);
    EXPECT_TRUE(std::isfinite(fx.getNewParameterValue(2.0f)));
    fx.setParameter(fxAutoGain::kSearch, 2.0f);
    run(0.9f, 20);
    EXPECT_TRUE(std::isfinite(left.back()));
}

TEST_F(AutoGainTest, NaNTakesTheDefaultAndResetPutsBackOnlyANonFiniteGain)
{
    fx.setParameter(fxAutoGain::kLevel, 0.5f);
    fx.setParameter(fxAutoGain::kLevel, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(fx.getParameter(fxAutoGain::kLevel), 0.85f);
    settle();
    run(0.5f, 1);
    const float before = left.back();
    EXPECT_TRUE(std::isfinite(before));
    fx.reset();
    run(0.5f, 1);
    EXPECT_EQ(left.back(), before) << "reset keeps the level and the glide";

    // An infinite level on the map sends the glide where it cannot come back
    // from by itself; with the map sane again, reset puts it at the target.
    fx.setParameter(fxAutoGain::kMapDb1, std::numeric_limits<float>::infinity());
    fx.setParameter(fxAutoGain::kLevel, 0.85f);
    run(0.5f, 2);
    fx.setParameter(fxAutoGain::kMapDb1, -6.0f);
    fx.setParameter(fxAutoGain::kLevel, 0.85f);
    fx.reset();
    run(0.5f, 1);
    EXPECT_FLOAT_EQ(left.back(), 0.5f);
}

} // namespace

TEST_F(AutoGainTest, MetersShowTheLoudestSampleWhereverItFallsAndPassOverNaN)
{
    // A held glide scales the block in registers: the loudest magnitude must
    // come through from any lane and from the samples past the last whole
    // register, with a NaN beside it left out as std::max leaves it out.
    fx.setParameter(fxAutoGain::kLevel, 0.5f);
    settle();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float expectedIn = (20.0f * std::log10(0.5f) + 60.0f) / 60.0f;
    float firstOut = -1.0f;
    for (const int at : {0, 5, 8, 15, 216, 431, 439, 440}) {
        std::vector<float> block(static_cast<size_t>(kBlock), 0.01f), quiet(block);
        block[static_cast<size_t>(at)] = -0.5f;
        block[static_cast<size_t>((at + 1) % kBlock)] = nan;
        float* in[2] = {block.data(), quiet.data()};
        fxAutoGain::ProcessParam p{2, kBlock, in, in, in};
        fx.process(p);
        EXPECT_NEAR(meter(0), expectedIn, 1e-5f) << "loudest at " << at;
        const float out = meter(2);
        if (firstOut < 0.0f)
            firstOut = out;
        EXPECT_EQ(out, firstOut) << "loudest at " << at;
        EXPECT_LT(out, expectedIn) << "loudest at " << at;
        // The quiet channel shows its own level, untouched by the other.
        EXPECT_NEAR(meter(1), (20.0f * std::log10(0.01f) + 60.0f) / 60.0f, 1e-5f);
    }
}

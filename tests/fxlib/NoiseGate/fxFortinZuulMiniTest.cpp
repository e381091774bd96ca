#include "NoiseGate/fxFortinZuulMini.h"

#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

using Gate = fxFortinZuulMini;

TEST(fxFortinZuulMini, ThresholdTable)
{
    const std::pair<float, float> rows[] = {
        {0.0f, -77.7f}, {0.25f, -61.9f}, {0.5f, -40.2f}, {0.75f, -17.0f}, {1.0f, -7.1f}, {0.4f, -44.15f}};
    for (const auto& [v, db] : rows)
        EXPECT_NEAR(20.0f * std::log10(Gate::thresholdOf(v)), db, 0.05f) << v;
    // Below 0 the law would turn negative (a NaN in dB that stays for good):
    // the threshold holds at the value 0's.
    for (float v : {-0.05f, -0.1f, -5.0f, std::nanf("")})
        EXPECT_EQ(Gate::thresholdOf(v), Gate::thresholdOf(0.0f)) << v;
    Gate gate;
    gate.setParameter(0, -1.0f);
    EXPECT_TRUE(std::isfinite(gate.control().thresholdDb));
    EXPECT_EQ(gate.getParameter(0), -1.0f);
    EXPECT_EQ(gate.getParameterText(0, 0.4f), L"4.0");
}

TEST(fxFortinZuulMini, TimeConstantsFollowTheRate)
{
    const std::pair<float, int> rows[] = {{44100.0f, 882}, {48000.0f, 960}, {22050.0f, 441}};
    for (const auto& [rate, length] : rows) {
        auto gate = testsig::makeActiveChannel<Gate>(rate, 0);
        EXPECT_EQ(gate->control().checkLength, length) << rate;
        EXPECT_FLOAT_EQ(gate->control().envAttack, 1.0f - std::exp(-1.0f / (rate * 0.002f)));
        EXPECT_FLOAT_EQ(gate->control().ratioReleaseFast, 1.0f - std::exp(-1.0f / (rate * 0.0000788f)));
    }
}

Gate::filtControl controlAt48k(float value)
{
    Gate::filtControl control;
    control.SetThreshold(Gate::thresholdOf(value));
    control.SetAttack(0.002f, 48000);
    control.SetRelease(0.006f, 48000);
    control.SetCompRateAttack(0.002f, 48000);
    control.SetCompRateReleaseSlow(0.0116f, 48000);
    control.SetCompRateReleaseFast(0.0000788f, 48000);
    control.SetSNRCheckLength(0.02f, 48000);
    return control;
}

// Silence: the level sits at -100 dB and, once the ratio is back at 2, each
// dB below the threshold takes 2 dB more away.
TEST(fxFortinZuulMini, SilenceGainFollowsTheRestingRatio)
{
    Gate::filtControl control = controlAt48k(0.4f);
    std::vector<float> in(48000, 0.0f), gain(in.size());
    control.process(in.data(), gain.data(), static_cast<unsigned>(in.size()));
    const float st = control.smoothedThresholdDb;
    EXPECT_NEAR(st, control.thresholdDb, 1e-3f);
    EXPECT_EQ(control.ratio, 2.0f);
    EXPECT_EQ(control.open, 0);
    const double expected = std::pow(10.0, -2.0 * (st + 100.0) / 20.0);
    EXPECT_NEAR(gain.back(), expected, expected * 1e-4);
}

// A level that rises below the threshold counts as the player's signal: the
// ratio eases to 0 and the gate stays open. Once the level holds still (it
// moves by no more than 0.2 dB at the next check) the ratio returns to 2 and
// the gate closes down to 2 dB per dB below the threshold.
TEST(fxFortinZuulMini, ARisingLevelOpensAndASteadyOneCloses)
{
    Gate::filtControl control = controlAt48k(0.4f); // -44.15 dB
    std::vector<float> silence(9600, 0.0f), scratch(silence.size());
    control.process(silence.data(), scratch.data(), static_cast<unsigned>(silence.size()));
    ASSERT_EQ(control.ratio, 2.0f);

    // A step to -50 dB, one sample at a time.
    const float x = 0.00316f;
    float highestGainBelowThreshold = 0.0f;
    bool openBelowThreshold = false;
    for (int i = 0; i < 960; ++i) {
        float g = 0.0f;
        control.process(&x, &g, 1);
        ASSERT_LT(control.levelDb, control.thresholdDb);
        highestGainBelowThreshold = std::max(highestGainBelowThreshold, g);
        openBelowThreshold = openBelowThreshold || control.open == 1;
    }
    EXPECT_TRUE(openBelowThreshold);
    EXPECT_GT(highestGainBelowThreshold, 0.99f);

    std::vector<float> steady(9600, x), gain(steady.size());
    control.process(steady.data(), gain.data(), static_cast<unsigned>(steady.size()));
    EXPECT_EQ(control.open, 0);
    EXPECT_NEAR(control.ratio, 2.0f, 1e-3f);
    const double expected =
        std::pow(10.0, -control.ratio * (control.smoothedThresholdDb - control.levelDb) / 20.0);
    EXPECT_NEAR(gain.back(), expected, expected * 1e-4);
    EXPECT_LT(gain.back(), 0.3f);
}

// A knob jump from 0 to 1 while playing at about -10 dB: the smoothed
// threshold lags far below the new one, and the gate must not boost.
TEST(fxFortinZuulMini, AThresholdJumpNeverBoosts)
{
    platform::ScopedFlushToZero ftz;
    auto gate = testsig::makeActiveChannel<Gate>(48000.0f);
    gate->setParameter(0, 0.0f);
    const auto tone = testsig::sine(220.0f, 0.4f, 24000, 48000.0f);
    testsig::runChannel(*gate, tone);
    EXPECT_TRUE(gate->CheckGateOpen());
    gate->setParameter(0, 1.0f);
    const auto out = testsig::runChannel(*gate, tone);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i]), std::fabs(tone[i])) << "sample " << i;
}

TEST(fxFortinZuulMini, OpenStateIsRealtimeItemZero)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("MetalNoiseGate");
    fx.setChannels(2);
    fx.prepare(48000.0f, fx.maxBlockSize());
    fx.powerOn(true);
    EXPECT_EQ(fx.realtimeDataSize(0), 8);
    EXPECT_EQ(fx.realtimeDataSize(1), 0);

    // A reader on another thread, as the meters read it.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::int32_t items[2] = {-1, -1};
            if (fx.getRealtimeData(0, items, 8) && (items[0] == 0 || items[0] == 1))
                reads.fetch_add(1);
        }
    });
    auto run = [&](float amplitude) {
        std::vector<float> l(256), r(256), ol(256), orr(256);
        for (int b = 0; b < 400; ++b) {
            for (int i = 0; i < 256; ++i)
                l[i] = r[i] = amplitude * std::sin(0.05f * static_cast<float>(b * 256 + i));
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {ol.data(), orr.data()};
            fx.process({2, 256, ins, outs, ins});
        }
        std::int32_t items[2] = {-1, -1};
        EXPECT_TRUE(fx.getRealtimeData(0, items, 8));
        return std::pair{items[0], items[1]};
    };
    EXPECT_EQ(run(0.5f), (std::pair<std::int32_t, std::int32_t>{1, 1}));
    EXPECT_EQ(run(0.0f), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    // On a loaded machine the reader may not have run yet: it must get its turn.
    while (reads.load() == 0)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);

    Gate gate;
    std::int32_t item = 7;
    EXPECT_FALSE(gate.getRealtimeData(0, &item, 3));
    EXPECT_FALSE(gate.getRealtimeData(1, &item, 4));
    EXPECT_FALSE(gate.getRealtimeData(0, nullptr, 4));
    EXPECT_EQ(item, 7);
    EXPECT_TRUE(gate.getRealtimeData(0, &item, 4));
    EXPECT_EQ(item, 0);
}

} // namespace

/*
 * Checks the tremolo's output sample by sample against a closed formula, and its parameters by
 * their texts, value lists and response to odd input. The audio tests build a circuit at 48 kHz,
 * write parameters, then feed it a constant 1.0, silence or a guitar signal. With a constant 1.0
 * the output equals the gain, so the modulation curve can be read off directly. Where the phase
 * matters, settle() has to run between the parameter writes and the measured run, because rate and
 * depth glide and the oscillator must start at its crest.
 */
#include "Amp/tarnOneTremoloCircuit.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using P = tarnOneTremoloCircuit::Param;
constexpr float kRate = 48000.0f;

std::vector<float> run(tarnOneTremoloCircuit& fx, std::vector<float> in)
{
    return testsig::runMono(fx, std::move(in));
}

std::unique_ptr<tarnOneTremoloCircuit> makeTremolo()
{
    return testsig::makeActive<tarnOneTremoloCircuit>(kRate, 2048, 128);
}

// Lets the smoothed rate and depth reach their targets, then restarts the
// oscillator at its crest.
void settle(tarnOneTremoloCircuit& fx)
{
    run(fx, std::vector<float>(4096, 0.0f));
    fx.reset();
}

class TremoloTest : public ::testing::Test {
protected:
    // Held as a member so that the floating-point mode covers the whole test body; gtest builds a
    // new fixture for each test.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(TremoloTest, SquaredCosineLawWithCompensatedDryShare)
{
    struct Row {
        float speedV, depth, mix, rateHz, compensationDb;
    };
    // Speed maps linearly between the default bounds of 0.5 and 4.5 Hz: 0.25 gives 0.5 + 0.25 * 4
    // = 1.5 Hz. The dry boost is 7 * (1 - depth) dB, so depth 0.5 gives 3.5 dB.
    const Row rows[] = {
        {0.5f, 1.0f, 1.0f, 2.5f, 0.0f}, // full swing between full level and silence, 5 swings a second
        {0.0f, 1.0f, 1.0f, 0.5f, 0.0f},  {1.0f, 1.0f, 1.0f, 4.5f, 0.0f},
        {0.5f, 0.5f, 0.6f, 2.5f, 3.5f},  {0.25f, 0.0f, 1.0f, 1.5f, 7.0f}, // depth 0, mix 1: silence
        {0.75f, 0.0f, 0.3f, 3.5f, 7.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "speed " << row.speedV << " depth " << row.depth << " mix " << row.mix);
        auto fx = makeTremolo();
        fx->setParameter(P::kSpeed, row.speedV);
        fx->setParameter(P::kDepth, row.depth);
        fx->setParameter(P::kMix, row.mix);
        settle(*fx);
        const int period = static_cast<int>(std::lround(kRate / row.rateHz));
        // The 200 extra samples cross the counter's restart. At 4.5 Hz the period of 10666.67
        // samples rounds to 10667, so the expected phase wraps on the rounded length.
        const auto out = run(*fx, std::vector<float>(static_cast<size_t>(period) + 200, 1.0f));
        const float compensation = std::pow(10.0f, row.compensationDb / 20.0f);
        for (int k = 0; k < static_cast<int>(out.size()); ++k) {
            // The counter restarts after one cosine period.
            const int phase = k % period;
            const float c = std::cos(6.28318548f * static_cast<float>(phase) * row.rateHz / kRate);
            // At the crest with depth 0.5 and mix 0.6 this is 0.6 * 1 * 0.5 + 0.4 * 1.496, about
            // 0.898.
            const float expected = row.mix * c * c * row.depth + (1.0f - row.mix) * compensation;
            ASSERT_NEAR(out[static_cast<size_t>(k)], expected, 2e-4f) << "sample " << k;
        }
    }
}

TEST_F(TremoloTest, MixZeroIsTheCompensationGainAlone)
{
    const std::pair<float, float> rows[] = {{0.0f, 7.0f}, {0.5f, 3.5f}, {1.0f, 0.0f}};
    GuitarSignal guitar(kRate);
    std::vector<float> in(1024);
    guitar.fill(in.data(), 1024);
    for (auto [depth, db] : rows) {
        auto fx = makeTremolo();
        fx->setParameter(P::kDepth, depth);
        fx->setParameter(P::kMix, 0.0f);
        // No settling run comes first, so the gain has to be right from sample 0 although depth
        // was only just written.
        const auto out = run(*fx, in);
        const float gain = std::pow(10.0f, db / 20.0f);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], in[i] * gain) << "depth " << depth << " sample " << i;
    }
}

TEST_F(TremoloTest, CircuitTypeOnePassesAndSwitchingBackPicksUpNewSettings)
{
    auto fx = makeTremolo();
    fx->setParameter(P::kCircuitType, 0.001f);
    fx->setParameter(P::kSpeed, 1.0f);
    fx->setParameter(P::kDepth, 1.0f);
    fx->setParameter(P::kMix, 1.0f);
    GuitarSignal guitar(kRate);
    std::vector<float> in(4096);
    guitar.fill(in.data(), 4096);
    // Exact equality: type 1 returns the input bit for bit, even with depth and mix at 1.
    EXPECT_EQ(run(*fx, in), in);

    fx->setParameter(P::kCircuitType, 0.0f);
    settle(*fx);
    // 4.5 Hz: the first trough a quarter period in, at 2667 samples.
    const auto out = run(*fx, std::vector<float>(2667 * 2, 1.0f));
    EXPECT_NEAR(out[2667], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2667 * 2 - 1], 1.0f, 1e-3f);
}

TEST_F(TremoloTest, SpeedBoundsApplyWhicheverIsWrittenLast)
{
    // A preset restores the speed before its bounds.
    auto fx = makeTremolo();
    fx->setParameter(P::kSpeed, 0.5f);
    fx->setParameter(P::kDepth, 1.0f);
    // With these bounds speed 0.5 means 4 + 0.5 * (8 - 4) = 6 Hz. A rate worked out only when
    // kSpeed is written would stay at the 2.5 Hz of the default bounds.
    fx->setParameter(P::kMinSpeed, 4.0f);
    fx->setParameter(P::kMaxSpeed, 8.0f);
    fx->setParameter(P::kMix, 1.0f);
    settle(*fx);
    // 6 Hz: trough at 2000 samples.
    const auto out = run(*fx, std::vector<float>(2001, 1.0f));
    EXPECT_NEAR(out[2000], 0.0f, 1e-4f);
}

TEST_F(TremoloTest, ZeroRateHoldsTheCrestAndTheCounterStaysBounded)
{
    auto fx = makeTremolo();
    fx->setParameter(P::kMinSpeed, 0.0f);
    fx->setParameter(P::kSpeed, 0.0f);
    fx->setParameter(P::kMix, 1.0f);
    fx->setParameter(P::kDepth, 1.0f);
    // One second of silence lets the rate glide to 0. No reset follows, so the crest must come
    // from the zero rate itself: count times rate is 0 whatever the count.
    run(*fx, std::vector<float>(48000, 0.0f));
    const auto out = run(*fx, std::vector<float>(256, 1.0f));
    for (float v : out)
        ASSERT_NEAR(v, 1.0f, 1e-4f);
}

TEST_F(TremoloTest, TextsAndValueLists)
{
    tarnOneTremoloCircuit fx;
    const std::wstring stored[] = {
        L"OFF", L"CirCuitType 0", L"Speed 5.0", L"Depth 5.0", L"Min Speed 0.50 Hz", L"Max Speed 4.50 Hz", L"Mix 0.60"};
    for (int i = 0; i < P::kNumParams; ++i)
        EXPECT_EQ(fx.getParameterText(i), stored[i]) << "index " << i;
    fx.setParameter(P::kSwitch, 0.5f);
    EXPECT_EQ(fx.getParameterText(P::kSwitch), L"ON");
    fx.setParameter(P::kCircuitType, 0.001f);
    EXPECT_EQ(fx.getParameterText(P::kCircuitType), L"CirCuitType 1");
    // The overload with a value formats that value instead of the stored one, and leaves out the
    // parameter's name.
    EXPECT_EQ(fx.getParameterText(P::kSpeed, 0.25f), L"2.5");

    const auto type = fx.getParameterTypeAndValueList(P::kCircuitType);
    EXPECT_EQ(type.first, 1);
    EXPECT_EQ(type.second, (std::vector<float>{0.0f, 0.001f}));
    const auto speed = fx.getParameterTypeAndValueList(P::kMaxSpeed);
    EXPECT_EQ(speed.first, 0);
    EXPECT_EQ(speed.second, (std::vector<float>{0.0f, 1.0f}));
    // The bound is held in hertz, not on a 0 to 1 scale.
    EXPECT_FLOAT_EQ(fx.getParameter(P::kMaxSpeed), 4.5f);
}

TEST_F(TremoloTest, NaNTakesTheDefaultAndResetRecoversFromInfiniteSpeeds)
{
    auto fx = makeTremolo();
    // Starts past kSwitch, which sits at index 0. NaN never compares equal to itself, so a stored
    // NaN would fail the check below.
    for (int index = P::kCircuitType; index < P::kNumParams; ++index) {
        const float before = fx->getParameter(index);
        fx->setParameter(index, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(fx->getParameter(index), before) << index;
    }
    fx->setParameter(P::kSpeed, std::numeric_limits<float>::infinity());
    fx->setParameter(P::kDepth, -std::numeric_limits<float>::infinity());
    // Processing a block here lets the infinities reach the running state. The reset must come
    // after the finite values are written, so that it restarts from them.
    run(*fx, testsig::guitar(2048, kRate));
    fx->setParameter(P::kSpeed, 0.5f);
    fx->setParameter(P::kDepth, 0.5f);
    fx->reset();
    for (float y : run(*fx, testsig::guitar(4096, kRate)))
        ASSERT_TRUE(std::isfinite(y));
}

} // namespace

/*
 * Checks a three-band noise gate that can learn its threshold from the noise it hears. Setting the
 * learning parameter to 1 mutes the output for half a second of blocks; the block after that sets
 * the threshold to six times the measured level, puts the parameter back to 0 and lets sound
 * through again. Since learning advances only as blocks are processed, the tests count blocks
 * exactly, and one test polls from a control thread while an audio thread keeps the blocks coming.
 * The rest cover the threshold scale, the default texts and the band energy weights.
 */
#include "NoiseGate/fxGlobalNoiseGate.h"

#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Gate = fxGlobalNoiseGate;

// A block whose RMS is exactly level: +level and -level alternating.
std::vector<float> floorBlock(float level, int n)
{
    std::vector<float> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = (i % 2 == 0) ? level : -level;
    return b;
}

// Largest magnitude in the signal, or 0 if it is empty.
double peak(const std::vector<float>& x)
{
    double p = 0.0;
    for (float v : x)
        p = std::max(p, static_cast<double>(std::fabs(v)));
    return p;
}

// Runs one block of the gate (one channel) and returns its output.
std::vector<float> runBlock(Gate& gate, std::vector<float> in)
{
    // The input arrives by value because the gate may scale it in place; the caller's signal stays
    // as it was.
    std::vector<float> out(in.size());
    float* i = in.data();
    float* o = out.data();
    DravikLib::IFxCommon::ProcessParam p;
    p.iChannels = 1;
    p.iNumSamples = static_cast<int>(in.size());
    p.inputs = &i;
    p.outputs = &o;
    gate.process(p);
    return out;
}

// A new gate at the rate, switched on and past its power fade.
std::unique_ptr<Gate> activeGate(float rate)
{
    auto gate = std::make_unique<Gate>();
    gate->prepare(rate, gate->maxBlockSize());
    gate->powerOn(true);
    // These 2048 silent samples also leave the previous block's level at 0, where each test then
    // starts.
    for (int b = 0; b < 4; ++b)
        runBlock(*gate, std::vector<float>(512, 0.0f));
    return gate;
}

// The block count is half a second in blocks of 512, rounded up: 22050 / 512 = 43.07 gives 44, and
// 24000 / 512 = 46.9 gives 47.
struct LearningCase {
    float rate;
    int blocks;
};

class GateLearning : public ::testing::TestWithParam<LearningCase> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(GateLearning, SilencesHalfASecondOfBlocksThenSetsSixTimesTheNoiseFloor)
{
    const auto [rate, blocks] = GetParam();
    auto gate = activeGate(rate);
    EXPECT_EQ(Gate::learningBlocks(rate, 512), blocks);
    const float floorLevel = 0.002f;
    gate->setParameter(Gate::kLearning, 1.0f);
    for (int b = 0; b < blocks; ++b) {
        // Read before each block, so the parameter must stay at 1 right up to the last learning
        // block.
        EXPECT_EQ(gate->getParameter(Gate::kLearning), 1.0f) << "block " << b;
        EXPECT_EQ(peak(runBlock(*gate, floorBlock(floorLevel, 512))), 0.0) << "block " << b;
    }
    // The next block ends the learning and passes, rising from silence.
    const auto out = runBlock(*gate, floorBlock(0.5f, 512));
    EXPECT_EQ(gate->getParameter(Gate::kLearning), 0.0f);
    EXPECT_LT(std::fabs(out[0]), 1e-6f);
    EXPECT_GT(peak(out), 1e-3);
    // Six times 0.002 is 0.012, or -38.42 dB; on the scale from -96 to 0 dB that is 0.5998.
    const double expectedDb = 20.0 * std::log10(6.0 * floorLevel);
    EXPECT_NEAR(gate->getParameter(Gate::kThresholdDb), expectedDb, 1e-3);
    EXPECT_NEAR(gate->getParameter(Gate::kThreshold), (expectedDb + 96.0) / 96.0, 1e-5);
    EXPECT_NEAR(gate->band(Gate::kMid).upper, std::pow(10.0, expectedDb / 20.0), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Rates, GateLearning, ::testing::Values(LearningCase{44100.0f, 44}, LearningCase{48000.0f, 47}));

// The application's learning protocol: a control thread writes 1 to
// parameter 11, polls it every 100 ms for at most 3 s, and takes parameter 0
// once parameter 11 reads 0, while the audio thread runs blocks.
TEST(GlobalNoiseGate, LearnsForAControlThreadPollingWithoutTheEffectLock)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx gate("GlobalNoiseGate");
    gate.setChannels(2);
    gate.setSampleRate(48000.0f);
    gate.powerOn(true);

    std::atomic<bool> stop{false};
    std::atomic<int> blocksRun{0};
    std::thread audio([&] {
        // The floating-point mode belongs to a thread, so the audio thread needs its own guard
        // besides the one above.
        platform::ScopedFlushToZero audioFtz;
        std::vector<float> l = floorBlock(0.001f, 512), r = l, ol(512), orr(512);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        DravikLib::IFxCommon::ProcessParam p;
        p.iChannels = 2;
        p.iNumSamples = 512;
        p.inputs = in;
        p.outputs = out;
        const std::vector<float> floorLevel = floorBlock(0.001f, 512);
        while (!stop.load()) {
            // The gate scales its input in place; every block starts afresh.
            std::copy(floorLevel.begin(), floorLevel.end(), l.begin());
            std::copy(floorLevel.begin(), floorLevel.end(), r.begin());
            gate.process(p);
            ++blocksRun;
            // At 2 ms a block, the 48 blocks that learning takes last roughly 0.1 s, well within
            // the 3 s limit of the poll.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // Plain variables are enough: the control thread writes them, and they are read only after it
    // has been joined.
    bool learned = false;
    float threshold = -1.0f;
    // The gate has been on for a while (past its power fade) when the user
    // asks it to learn.
    while (blocksRun.load() < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread control([&] {
        gate.setParameter(Gate::kLearning, 1.0f);
        const auto start = std::chrono::steady_clock::now();
        // This first read must already give 1, even if no block has run since the write; a 0 here
        // would end the poll at once with the old threshold.
        float state = gate.getParameter(Gate::kLearning);
        while (state > 0.0f && std::chrono::steady_clock::now() - start <= std::chrono::seconds(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state = gate.getParameter(Gate::kLearning);
        }
        learned = state == 0.0f;
        threshold = gate.getParameter(Gate::kThreshold);
    });
    // The control thread is joined before the audio thread is stopped, since learning can't finish
    // without further blocks.
    control.join();
    stop = true;
    audio.join();

    ASSERT_TRUE(learned);
    EXPECT_NEAR(threshold, (20.0 * std::log10(6.0 * 0.001) + 96.0) / 96.0, 1e-5);
}

TEST(GlobalNoiseGate, AttackDetectionEndsLearningAtTheFirstSoundAfterSilence)
{
    platform::ScopedFlushToZero ftz;
    auto gate = activeGate(48000.0f);
    gate->setParameter(Gate::kAttackDetect, 1.0f);
    // Detection compares a block with the one before it, so a silent block has to come first for
    // the next one to count as an attack.
    runBlock(*gate, std::vector<float>(512, 0.0f)); // previous block RMS 0
    const float before = gate->getParameter(Gate::kThreshold);
    gate->setParameter(Gate::kLearning, 1.0f);
    runBlock(*gate, floorBlock(0.01f, 512));
    EXPECT_EQ(gate->getParameter(Gate::kLearning), 0.0f);
    // Learning that is cut short leaves the threshold alone instead of using a partial
    // measurement.
    EXPECT_EQ(gate->getParameter(Gate::kThreshold), before);
}

TEST(GlobalNoiseGate, WritingLearningAgainRestartsIt)
{
    platform::ScopedFlushToZero ftz;
    auto gate = activeGate(44100.0f);
    gate->setParameter(Gate::kLearning, 1.0f);
    for (int b = 0; b < 30; ++b)
        runBlock(*gate, floorBlock(0.001f, 512));
    // Without a restart only 14 of the 44 blocks would remain, and the loop below would hear sound
    // from its 15th block on.
    gate->setParameter(Gate::kLearning, 1.0f);
    // A whole learning again: 44 more silent blocks.
    for (int b = 0; b < 44; ++b)
        EXPECT_EQ(peak(runBlock(*gate, floorBlock(0.001f, 512))), 0.0) << "block " << b;
    EXPECT_EQ(gate->fadeGain(), 0.0f);
    runBlock(*gate, floorBlock(0.001f, 512));
    EXPECT_EQ(gate->getParameter(Gate::kLearning), 0.0f);
}

TEST(GlobalNoiseGate, SilentLearningLeavesTheGateOpenAtTheBottomOfTheScale)
{
    platform::ScopedFlushToZero ftz;
    auto gate = activeGate(48000.0f);
    gate->setParameter(Gate::kLearning, 1.0f);
    // 47 blocks of learning at 48000 Hz, plus the one that ends it.
    for (int b = 0; b < 48; ++b)
        runBlock(*gate, std::vector<float>(512, 0.0f));
    EXPECT_EQ(gate->getParameter(Gate::kLearning), 0.0f);
    EXPECT_EQ(gate->getParameter(Gate::kThreshold), 0.0f);
    EXPECT_EQ(gate->getParameter(Gate::kThresholdDb), -96.0f);
    // The band limit is a true 0, not the 0.0000158 that -96 dB would give, so no level lies below
    // it.
    EXPECT_EQ(gate->band(Gate::kLow).upper, 0.0f);
}

TEST(GlobalNoiseGate, ThresholdsFollowTheScaleTheOffsetAndTheExponent)
{
    platform::ScopedFlushToZero ftz;
    auto gate = activeGate(48000.0f);
    // Both parameters show one threshold on two scales: (-48 + 96) / 96 = 0.5, and 0.75 * 96 - 96
    // = -24.
    gate->setParameter(Gate::kThresholdDb, -48.0f);
    EXPECT_FLOAT_EQ(gate->getParameter(Gate::kThreshold), 0.5f);
    gate->setParameter(Gate::kThreshold, 0.75f);
    EXPECT_FLOAT_EQ(gate->getParameter(Gate::kThresholdDb), -24.0f);
    gate->setParameter(Gate::kOffset, 0.5f);
    gate->setParameter(Gate::kExpansion, 1.0f);
    // The bands are read after a block has run, so that processing has taken up the new settings.
    runBlock(*gate, std::vector<float>(64, 0.0f));
    for (auto b : {Gate::kHigh, Gate::kMid, Gate::kLow}) {
        EXPECT_FLOAT_EQ(gate->band(b).upper, std::pow(10.0f, -24.0f / 20.0f));
        // An offset of 0.5 puts the lower limit 30 dB under the upper one: about 0.0631 and 0.0020
        // here.
        EXPECT_FLOAT_EQ(gate->band(b).lower, std::pow(10.0f, -24.0f / 20.0f) * std::pow(10.0f, -30.0f / 20.0f));
        EXPECT_FLOAT_EQ(gate->band(b).exponent, 4.0f);
    }
    // Read back clamped to the scales.
    gate->setParameter(Gate::kThresholdDb, 12.0f);
    EXPECT_EQ(gate->getParameter(Gate::kThreshold), 1.0f);
    EXPECT_EQ(gate->getParameter(Gate::kThresholdDb), 0.0f);
}

TEST(GlobalNoiseGate, DefaultsReadAsDocumented)
{
    Gate gate;
    // The texts apply each parameter's own scale: a threshold of 0.01 is 0.96 dB above the bottom,
    // hence -95.04 dB.
    const std::vector<std::pair<int, std::wstring>> texts = {
        {Gate::kThreshold, L"0.0100"},          {Gate::kThresholdDb, L"-95.04dB"},
        {Gate::kLowAttack, L"atk (L) 0.007 sec"}, {Gate::kMidAttack, L"atk (M) 0.004 sec"},
        {Gate::kHighAttack, L"atk (H) 0.002 sec"}, {Gate::kLowRelease, L"rls (L) 0.085 sec"},
        {Gate::kMidRelease, L"rls (M) 0.051 sec"}, {Gate::kHighRelease, L"rls (H) 0.024 sec"},
        {Gate::kOffset, L"Thresh Offset: 45.0dB"}, {Gate::kExpansion, L"Expansion: 1.5"},
        {Gate::kVarianceScalar, L"Var Scalar: 0.0"}, {Gate::kLearning, L"finish"},
        {Gate::kAttackDetect, L"atk detect off"},
    };
    for (const auto& [index, text] : texts)
        EXPECT_EQ(gate.getParameterText(index), text) << index;
    EXPECT_EQ(gate.getParameterTypeAndValueList(Gate::kLearning).first, 1);
    EXPECT_EQ(gate.getParameterTypeAndValueList(Gate::kThreshold).first, 0);
    EXPECT_EQ(gate.band(Gate::kLow).gain, 0.0f); // a new gate opens with its attacks
}

TEST(GlobalNoiseGate, EnergyWeightsAreEvenForSilenceAndFollowTheBandLevels)
{
    float l = 0.0f, m = 0.0f, h = 0.0f;
    // With no energy there is no total to divide by, so each band gets a third and the deviation
    // is 0.
    EXPECT_EQ(Gate::calculateEnergyDistribution(0.0f, 0.0f, 0.0f, l, m, h), 0.0f);
    EXPECT_FLOAT_EQ(l, 1.0f / 3.0f);
    const float deviation = Gate::calculateEnergyDistribution(2.0f, 1.0f, 1.0f, l, m, h);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(h, 0.25f);
    // The result is the sum of the squared distances from a third: weights of 0.5, 0.25 and 0.25
    // lie 1/6, 1/12 and 1/12 away, about 0.0417 in all.
    EXPECT_NEAR(deviation, (1.0 / 6) * (1.0 / 6) + 2 * (1.0 / 12) * (1.0 / 12), 1e-6);
}

} // namespace

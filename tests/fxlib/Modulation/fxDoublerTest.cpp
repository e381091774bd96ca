#include "Modulation/fxDoubler.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// Runs one stereo block; returns the right output.
std::vector<float> block(fxDoubler& fx, std::vector<float> left, std::vector<float> right)
{
    std::vector<float> outL(left.size()), outR(right.size());
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    DravikLib::IFxCommon::ProcessParam p;
    p.iChannels = 2;
    p.iNumSamples = static_cast<int>(left.size());
    p.inputs = in;
    p.outputs = out;
    fx.process(p);
    return outR;
}

std::unique_ptr<fxDoubler> active(std::uint64_t seed = 7)
{
    auto fx = std::make_unique<fxDoubler>();
    fx->prepare(kRate, fx->maxBlockSize());
    fx->random().reseed(seed);
    fx->powerOn(true);
    for (int b = 0; b < 4; ++b)
        block(*fx, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    return fx;
}

std::vector<float> loud(int n)
{
    return testsig::sine(220.0f, 0.5f, n, kRate);
}

TEST(fxDoubler, MonoBlockIsCopiedAndLeavesTheLineAlone)
{
    auto fx = active();
    std::vector<float> in = loud(256), out(256);
    float* i = in.data();
    float* o = out.data();
    DravikLib::IFxCommon::ProcessParam p;
    p.iChannels = 1;
    p.iNumSamples = 256;
    p.inputs = &i;
    p.outputs = &o;
    fx->process(p);
    EXPECT_EQ(out, in);
    EXPECT_EQ(fx->delayTarget(), fx->baseDelay()); // no attack was seen
}

TEST(fxDoubler, DrawsOnlyAtAttacksAndAppliesOnlyInSilence)
{
    auto fx = active();
    const float base = fx->baseDelay();
    EXPECT_FLOAT_EQ(base, 0.0115f * kRate);
    // A constant level: one draw at its first block, none after.
    block(*fx, loud(256), loud(256));
    const float drawn = fx->delayTarget();
    const float gain = fx->gainTarget();
    EXPECT_GE(drawn, base);
    EXPECT_LE(drawn, base + 0.01f * kRate);
    EXPECT_GE(gain, 1.0f);
    EXPECT_LE(gain, std::pow(10.0f, 3.0f / 20.0f));
    for (int b = 0; b < 20; ++b)
        block(*fx, loud(256), loud(256));
    EXPECT_EQ(fx->delayTarget(), drawn);
    // While the note sounds the right channel keeps the old delay and gain.
    EXPECT_EQ(fx->delayInUse(), base);
    EXPECT_EQ(fx->gainInUse(), 1.0f);
    // Silence lets them glide to the new values.
    for (int b = 0; b < 400; ++b)
        block(*fx, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    // (The glide's last steps fall below the float's resolution a few
    // hundredths of a sample short of the target.)
    EXPECT_NEAR(fx->delayInUse(), drawn, 0.1f);
    EXPECT_NEAR(fx->gainInUse(), gain, 1e-4f);
}

TEST(fxDoubler, InjectedSeedRepeatsTheDraws)
{
    auto a = active(99);
    auto b = active(99);
    block(*a, loud(256), loud(256));
    block(*b, loud(256), loud(256));
    EXPECT_EQ(a->delayTarget(), b->delayTarget());
    EXPECT_EQ(a->gainTarget(), b->gainTarget());
}

TEST(fxDoubler, RecentreJumpsToTheBaseDelay)
{
    auto fx = active();
    fx->setParameter(fxDoubler::kBaseDelay, 1.0f);
    EXPECT_FLOAT_EQ(fx->delayInUse(), 0.0115f * kRate); // the base moves, the delay in use waits
    fx->setParameter(fxDoubler::kRecentre, 1.0f);
    EXPECT_FLOAT_EQ(fx->delayInUse(), 0.02f * kRate);
    EXPECT_FLOAT_EQ(fx->delayTarget(), 0.02f * kRate);
    EXPECT_EQ(fx->getParameterText(fxDoubler::kBaseDelay), L"20ms");
    // A restore may set the base after the re-centre: before the next
    // block the delay takes it too.
    fx->setParameter(fxDoubler::kBaseDelay, 0.5f);
    EXPECT_EQ(fx->getParameterText(fxDoubler::kBaseDelay), L"12ms");
    EXPECT_FLOAT_EQ(fx->delayInUse(), 0.0115f * kRate);
    block(*fx, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    fx->setParameter(fxDoubler::kBaseDelay, 1.0f);
    EXPECT_FLOAT_EQ(fx->delayInUse(), 0.0115f * kRate);
}

TEST(fxDoubler, DelayOfDSamplesDelaysTheRightChannelByDMinusOne)
{
    auto fx = active();
    fx->setParameter(fxDoubler::kBaseDelay, 0.0f); // 3 ms: 144 samples
    fx->setParameter(fxDoubler::kRecentre, 1.0f);
    ASSERT_FLOAT_EQ(fx->delayInUse(), 144.0f);
    std::vector<float> right(512, 0.0f);
    right[10] = 1.0f;
    const auto out = block(*fx, std::vector<float>(512, 0.0f), right);
    EXPECT_FLOAT_EQ(out[10 + 143], 1.0f);
    EXPECT_EQ(out[10 + 144], 0.0f);
}

TEST(fxDoubler, OutOfRangeBaseDelayStaysInsideTheLine)
{
    auto fx = active();
    for (float v : {-5.0f, 100.0f, NAN}) {
        fx->setParameter(fxDoubler::kBaseDelay, v);
        fx->setParameter(fxDoubler::kRecentre, 1.0f);
        EXPECT_GE(fx->delayInUse(), 1.0f) << v;
        EXPECT_LE(fx->delayInUse() + 0.01f * kRate, static_cast<float>(fx->lineLength() - 1)) << v;
    }
}

// Attacks and silence are told step by step, whatever the host's blocks:
// with one seed, phrases of notes and rests sound the same at every block
// length (draws and glides included).
TEST(fxDoubler, SeededDoublerIsTheSameAtEveryBlockLength)
{
    std::vector<float> phrase;
    for (int note = 0; note < 6; ++note) {
        const auto tone = testsig::sine(196.0f + 30.0f * static_cast<float>(note), 0.5f, 9000, kRate);
        phrase.insert(phrase.end(), tone.begin(), tone.end());
        phrase.insert(phrase.end(), 7000, 0.0f);
    }
    auto render = [&](const std::vector<int>& lengths) {
        auto fx = active(11);
        std::vector<float> out;
        size_t done = 0;
        for (size_t call = 0; done < phrase.size(); ++call) {
            const size_t n = std::min<size_t>(static_cast<size_t>(lengths[call % lengths.size()]), phrase.size() - done);
            const std::vector<float> piece(phrase.begin() + static_cast<long>(done),
                                           phrase.begin() + static_cast<long>(done + n));
            const auto right = block(*fx, piece, piece);
            out.insert(out.end(), right.begin(), right.end());
            done += n;
        }
        return out;
    };
    const auto reference = render({128});
    for (const auto& lengths : std::vector<std::vector<int>>{{1}, {7}, {4096}, {300, 1, 77, 1500}})
        EXPECT_EQ(render(lengths), reference) << "blocks starting " << lengths[0];
}

} // namespace

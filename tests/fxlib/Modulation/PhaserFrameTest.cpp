/*
 * Pins down the parts a phaser is assembled from: the frame that carries host blocks to 48 kHz and
 * back around a per-sample callback, the law that turns a modulator into an all-pass coefficient,
 * the counter behind the sine sweep, and the all-pass stage itself.
 */
#include "Modulation/PhaserFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(PhaserFrame, InternalLengthIsTheBlockAtFortyEightKilohertzRounded)
{
    // The length is block x 48000 / rate, rounded: 512 at 44.1 kHz is 557.28, so 557, and 1 at
    // 22.05 kHz is 2.18, so 2.
    const struct {
        float rate;
        int block, internal;
    } rows[] = {{44100.0f, 512, 557}, {48000.0f, 512, 512}, {96000.0f, 128, 64}, {22050.0f, 1, 2}, {44100.0f, 0, 0}};
    for (const auto& row : rows) {
        PhaserChannel frame;
        frame.prepare(row.rate, 4096);
        EXPECT_EQ(frame.internalLength(row.block), row.internal) << row.rate << " Hz, " << row.block;
    }
}

TEST(PhaserFrame, AtFortyEightKilohertzTheResamplersCopyTheSamples)
{
    PhaserChannel frame;
    frame.prepare(48000.0f, 256);
    std::vector<float> in(100), out(100);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.37f * static_cast<float>(i));
    int steps = 0;
    frame.process(in.data(), out.data(), 100, [&](float x) {
        ++steps;
        return x;
    });
    EXPECT_EQ(steps, 100);
    EXPECT_EQ(out, in);
}

TEST(PhaserFrame, CoefficientLawPutsTheStagesNinetyDegreePointWhereStated)
{
    auto ninetyDegreeHz = [](float a) { return 48000.0 * std::acos(-a) / (2.0 * M_PI); };
    // The modulator's -1 to 1 maps to none to all of the second argument: -1 leaves -0.6, and 1
    // gives -0.6 - 0.35 = -0.95. At 0 half is added.
    EXPECT_NEAR(ninetyDegreeHz(phaser::coefficient(-0.6f, -0.35f, -1.0f)), 7084.0, 1.0);
    EXPECT_NEAR(ninetyDegreeHz(phaser::coefficient(-0.6f, -0.35f, 1.0f)), 2426.0, 1.0);
    EXPECT_FLOAT_EQ(phaser::coefficient(-0.6f, -0.25f, 0.0f), -0.725f);
}

TEST(PhaserFrame, CounterSineStartsOverWhenTheCountTimesTheRateReachesTheInternalRate)
{
    phaser::CounterSine sine;
    const float rate = 0.1f; // one period is 480000 internal samples
    for (int i = 0; i < 479999; ++i)
        sine.advance(rate);
    EXPECT_EQ(sine.n, 479999);
    sine.advance(rate);
    EXPECT_EQ(sine.n, 0);
    sine.n = 120000; // a quarter period
    EXPECT_NEAR(sine.value(rate), 1.0f, 1e-5f);
}

TEST(AllpassStage, PassesEveryFrequencyAtUnitGain)
{
    AllpassStage stage;
    const float a = -0.7f;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float x = std::sin(0.05f * static_cast<float>(i));
        const float y = stage.step(a, x);
        // The first 4800 samples hold the stage's start from rest, which would upset the energy
        // ratio.
        if (i >= 4800) {
            in += static_cast<double>(x) * x;
            out += static_cast<double>(y) * y;
        }
    }
    EXPECT_NEAR(out / in, 1.0, 1e-3);
}

} // namespace

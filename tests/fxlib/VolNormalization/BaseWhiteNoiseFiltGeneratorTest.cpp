/*
 * Checks a noise generator through its voicing numbers, through the two-channel wrapper and as a
 * bare effect. The wrapper test measures level and channel difference while a huge input tries to
 * leak through. The last test renders seeded noise at several block lengths and expects identical
 * samples.
 */
#include "Lib/MultiChannelFx.h"
#include "Lib/FxRegistry.h"
#include "VolNormalization/BaseWhiteNoiseFiltGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(BaseWhiteNoiseFiltGenerator, VoicingTableHoldsTheNineFiltersAndTheOutputGain)
{
    const auto& v = BaseWhiteNoiseFiltGenerator::voicing;
    // Nine groups of three numbers and a single last one, 9 * 3 + 1 = 28.
    const float expected[28] = {10.8f, 149, 0.6f, 3.4f, 305, 0.8f, 12.6f, 800, 0.4f, -24, 5510, 1.9f,
                                -5.3f, 7130, 0.1f, 6.8f, 24, 6,    -10.8f, 60,  1.1f, 7.8f, 4880, 3.6f,
                                7.1f,  6280, 2.5f, 1.4f};
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(v[static_cast<size_t>(i)], expected[i]) << "entry " << i;
}

TEST(BaseWhiteNoiseFiltGenerator, TwoChannelsMakeDifferentNoiseThatIgnoresTheInput)
{
    // Comes first because the wrapper is created by its registry key.
    DravikLib::initFactories();
    DravikLib::MultiChannelFx fx("WhiteNoiseGenerator");
    fx.setChannels(2);
    fx.setSampleRate(48000.0f);
    fx.powerOn(true);
    constexpr int n = 512;
    std::vector<float> in0(n), in1(n), out0(n), out1(n);
    double energy = 0.0, difference = 0.0;
    for (int b = 0; b < 40; ++b) {
        // Huge input must not reach the output: the generator replaces it.
        std::fill(in0.begin(), in0.end(), b < 2 ? 0.0f : 1000.0f);
        std::fill(in1.begin(), in1.end(), b < 2 ? 0.0f : 1000.0f);
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        DravikLib::IFxCommon::ProcessParam p{2, n, ins, outs, ins};
        fx.process(p);
        // The power fade falls in these two blocks, so they are left out and 38 * 512 samples
        // count.
        if (b < 2)
            continue;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(std::isfinite(out0[i]));
            energy += static_cast<double>(out0[i]) * out0[i];
            difference += std::fabs(static_cast<double>(out0[i]) - out1[i]);
        }
    }
    const double rms = std::sqrt(energy / (38.0 * n));
    EXPECT_GT(rms, 0.05);
    // If even one percent of the 1000 input leaked through, the level would be near 10 and fail
    // here.
    EXPECT_LT(rms, 5.0);
    // Identical noise in both channels would give a difference of 0.
    EXPECT_GT(difference / (38.0 * n), 0.01);
}

TEST(BaseWhiteNoiseFiltGenerator, SeededNoiseIsTheSameAtEveryBlockLength)
{
    auto render = [](int block) {
        BaseWhiteNoiseFiltGenerator fx;
        fx.prepare(48000.0f, fx.maxBlockSize());
        fx.seedNoise(99);
        fx.powerOn(true);
        std::vector<float> silence(4096, 0.0f), out(4096);
        // This stretch uses 128 samples per block in every render, so the noise starts from the
        // same state before the block length varies.
        for (int done = 0; done < 4096; done += 128) {
            float* i = silence.data() + done;
            float* o = out.data() + done;
            fx.process(&i, &o, 128); // the power fades run out
        }
        std::vector<float> in(9000, 0.0f), noise(9000);
        for (size_t done = 0; done < in.size(); done += static_cast<size_t>(block)) {
            // The last block may be short: at 128 it holds 9000 - 70 * 128 = 40 samples.
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - done));
            float* i = in.data() + done;
            float* o = noise.data() + done;
            fx.process(&i, &o, n);
        }
        return noise;
    };
    const auto reference = render(128);
    for (int block : {1, 7, 4096})
        EXPECT_EQ(render(block), reference) << "block " << block;
}

} // namespace

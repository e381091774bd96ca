// The ConvNet runner.
#include "NeuralTestSupport.h"
#include "neural/ConvNet.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ConvNet = convnet::ConvNet<float>;

// Counts the values that weightsFor draws, so the test can hit or miss the exact total. A block
// has kernel-two taps, and only the first reads one channel. With two channels and two blocks, no
// batchnorm gives (4 + 2) + (8 + 2) + 3 = 19, and batchnorm gives (4 + 9) + (8 + 9) + 3 = 33.
std::size_t weightCount(int channels, std::size_t blocks, bool batchnorm)
{
    const std::size_t C = static_cast<std::size_t>(channels);
    std::size_t n = 0;
    for (std::size_t i = 0; i < blocks; ++i)
        n += C * (i == 0 ? 1 : C) * 2 + (batchnorm ? 4 * C + 1 : C);
    return n + C + 1;
}

// Random weights; with batchnorm the variances are kept positive and eps small.
std::vector<float> weightsFor(int channels, std::size_t blocks, bool batchnorm, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.5f);
    std::vector<float> w;
    const std::size_t C = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < blocks; ++i) {
        for (std::size_t k = 0; k < C * (i == 0 ? 1 : C) * 2; ++k)
            w.push_back(normal(random));
        // Without batchnorm a block ends in one bias per channel; with it, the four norm vectors
        // and eps take the place of the bias.
        if (!batchnorm) {
            for (std::size_t k = 0; k < C; ++k)
                w.push_back(normal(random));
            continue;
        }
        for (std::size_t k = 0; k < C; ++k)
            w.push_back(normal(random)); // mean
        for (std::size_t k = 0; k < C; ++k)
            w.push_back(0.5f + std::fabs(normal(random))); // variance
        for (std::size_t k = 0; k < 2 * C; ++k)
            w.push_back(normal(random)); // weight, bias
        w.push_back(1e-5f);
    }
    // The bound is inclusive: C head weights, then the head bias.
    for (std::size_t k = 0; k <= C; ++k)
        w.push_back(normal(random));
    return w;
}

TEST(ConvNet, DilationsOneToEightFadeInAfterSeventeenSamples)
{
    const std::vector<int> dilations = {1, 2, 4, 8};
    const auto weights = weightsFor(3, 4, true);
    ConvNet faded(3, dilations, true, "Tanh", weights);
    ConvNet plain(3, dilations, true, "Tanh", weights);
    // Puts this copy past its fade from the first sample, so it serves as the full-scale reference
    // for the same weights.
    plain.fade_position = plain.fade_length;
    EXPECT_EQ(faded.receptive_field, 8);
    // Four kernel-two layers look back 1 + 2 + 4 + 8 = 15 samples and so span 16, while
    // receptive_field is just the largest dilation. Sample t is scaled by position t - 16, which
    // is 0 at t = 16 and 100 at t = 116.
    EXPECT_EQ(faded.fade_position, -16);
    const std::vector<float> in(300, 0.25f);
    // Short blocks split the ramp of a hundred samples, so the fade position must carry over from
    // one call to the next.
    const int blocks[] = {32, 3};
    const auto a = neural_test::render(faded, in, blocks);
    const auto b = neural_test::render(plain, in, blocks);
    for (std::size_t t = 0; t < 17; ++t)
        ASSERT_EQ(a[t], 0.0f) << t;
    // The match is exact, so the gain has to be formed as k * 0.01f in single precision; k / 100
    // could round differently.
    for (int k = 1; k < 100; ++k)
        ASSERT_EQ(a[static_cast<std::size_t>(16 + k)], b[static_cast<std::size_t>(16 + k)] * (k * 0.01f)) << k;
    // The 117th sample is the first at full scale.
    for (std::size_t t = 116; t < a.size(); ++t)
        ASSERT_EQ(a[t], b[t]) << t;
}

TEST(ConvNet, BatchnormWithZeroVarianceScalesByWeightOverRootEps)
{
    // One channel, one block: taps 0.3, 0.7; mean 0.2, variance 0, weight 2,
    // bias 0.1, eps 1e-3; head 1.5, 0.
    const std::vector<float> weights = {0.3f, 0.7f, 0.2f, 0.0f, 2.0f, 0.1f, 1e-3f, 1.5f, 0.0f};
    ConvNet net(1, {1}, true, "Hardtanh", weights);
    // With variance 0 only eps is left under the root: 2 / sqrt(0.001) is about 63.25, and the
    // offset 0.1 - 63.25 * 0.2 is about -12.55.
    const float scale = 2.0f / std::sqrt(1e-3f);
    EXPECT_EQ(net.blocks[0].norm_scale[0], scale);
    EXPECT_EQ(net.blocks[0].norm_offset[0], 0.1f - scale * 0.2f);
}

TEST(ConvNet, OneExtraOrMissingWeightFails)
{
    const std::vector<int> dilations = {1, 2};
    for (bool batchnorm : {false, true}) {
        const std::size_t n = weightCount(2, 2, batchnorm);
        EXPECT_NO_THROW(ConvNet(2, dilations, batchnorm, "ReLU", std::vector<float>(n, 0.5f)));
        // A list that is too long is refused like one that is too short, and with the same text.
        for (std::size_t wrong : {n + 1, n - 1}) {
            try {
                ConvNet net(2, dilations, batchnorm, "ReLU", std::vector<float>(wrong, 0.5f));
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Didn't touch all the params when initializing wavenet");
            }
        }
    }
}

TEST(ConvNet, BlockSplitsGiveTheSameSamplesAcrossRewinds)
{
    const std::vector<int> dilations = {1, 2, 4, 8, 16};
    const auto weights = weightsFor(4, 5, false);
    ConvNet a(4, dilations, false, "Fasttanh", weights);
    ConvNet b(4, dilations, false, "Fasttanh", weights);
    const auto in = neural_test::pluck(20000);
    const int steady[] = {128};
    // Blocks of 1 and 3 are shorter than the dilation of 16, so their taps reach into samples of
    // earlier calls. Each split has its own net because history and fade position outlive a call.
    const int varied[] = {1, 77, 512, 3, 1000};
    EXPECT_EQ(neural_test::render(a, in, steady), neural_test::render(b, in, varied));
}

TEST(ConvNet, HostileSizesFailBeforeAllocating)
{
    const struct {
        const char* what;
        int channels;
        std::vector<int> dilations;
        const char* activation;
    } cases[] = {
        {"negative channels", -1, {1}, "Tanh"},   {"zero channels", 0, {1}, "Tanh"},
        {"10^9 channels", 1000000000, {1}, "Tanh"}, {"dilation 0", 4, {1, 0}, "Tanh"},
        {"huge dilation", 4, {1 << 30}, "Tanh"},  {"no dilations", 4, {}, "Tanh"},
        {"unknown activation", 4, {1}, "tanh"},
    };
    for (const auto& c : cases) {
        // The scope also covers the eight-float vector built for the call and the error text,
        // hence a small bound and not zero. Sizes must be checked before they are used to reserve
        // memory.
        AllocationScope scope;
        EXPECT_THROW(ConvNet(c.channels, c.dilations, false, c.activation, std::vector<float>(8, 0.1f)),
                     std::runtime_error)
            << c.what;
        EXPECT_LT(scope.bytes(), 4096u) << c.what;
    }
}

} // namespace

// The WaveNet runner: fade-in, histories across rewinds and block splits,
// weight counts, block limits, the output's NaN guard, and hostile sizes.
#include "NeuralTestSupport.h"
#include "neural/WaveNet.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qv::LayerArrayParams;
using WaveNet = qv::WaveNet<float>;

// Builds one array's parameters from positional arguments; the members not assigned here keep what
// LayerArrayParams gives them by default.
LayerArrayParams array(int channels, int headSize, int kernel, std::vector<int> dilations, bool gated,
                       const char* activation = "Tanh")
{
    LayerArrayParams a;
    a.channels = channels;
    a.head_size = headSize;
    a.kernel_size = kernel;
    a.dilations = std::move(dilations);
    a.gated = gated;
    a.activation = activation;
    return a;
}

// The weight count of the supported shape.
std::size_t weightCount(const std::vector<LayerArrayParams>& arrays)
{
    // Counts what each layer takes from the flat weight list: its dilated kernel, one bias per
    // kernel output, and a C x C mixer without bias. For smallShape() the first array gives 33 +
    // 69 + 69 = 171 and the second 39 + 39 = 78; with the closing 3 that makes 252.
    std::size_t n = 0;
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        const auto& a = arrays[i];
        // Gating doubles the kernel's outputs, and with them the kernel weights and biases, but
        // leaves the mixer at C x C.
        const std::size_t g = a.gated ? 2 : 1, C = static_cast<std::size_t>(a.channels);
        for (std::size_t j = 0; j < a.dilations.size(); ++j) {
            // Only the very first layer of the network reads the single input channel. With 3
            // gated channels and kernel 3 it needs 2*3*1*3 = 18 kernel weights, where the layers
            // after it need 54.
            const std::size_t in = (i == 0 && j == 0) ? 1 : C;
            n += g * C * in * static_cast<std::size_t>(a.kernel_size) + g * C + C * C;
        }
    }
    // The last term is one head weight per channel of the first array. front() needs a list that
    // is not empty, so this helper cannot be used for a shape without arrays.
    return n + static_cast<std::size_t>(arrays.front().channels);
}

// The generator is seeded afresh on each call, so equal counts and seeds give equal weights. Tests
// rely on this when they build two networks from separate calls and expect the same output.
std::vector<float> randomWeights(std::size_t count, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.4f);
    std::vector<float> w(count);
    for (float& v : w)
        v = normal(random);
    return w;
}

// Two arrays, gated and plain, kernel 3: a small network of the usual shape.
std::vector<LayerArrayParams> smallShape()
{
    // The first array's head size of 3 has to equal the second's channel count, and the last head
    // size has to be 1, or construction throws.
    return {array(3, 3, 3, {1, 2, 4}, true), array(3, 1, 3, {1, 8}, false, "Fasttanh")};
}

// Takes the weight count apart from the shape, so a caller can ask for one too many or too few.
// Only std::runtime_error becomes text; an exception of another type would escape and fail the
// test.
std::string constructionError(const std::vector<LayerArrayParams>& arrays, bool head, std::size_t weights)
{
    try {
        WaveNet net(arrays, head, {}, randomWeights(weights));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Renders the same input through two networks with equal weights, one of them with its fade
// already finished, so that the second gives the raw signal against which the first one's gain can
// be checked sample by sample.
TEST(WaveNet, ZeroForTheReceptiveFieldPlusOneThenFadesInOverFourThousandSamples)
{
    const auto shape = smallShape();
    const auto weights = randomWeights(weightCount(shape));
    WaveNet faded(shape, false, {}, weights);
    WaveNet plain(shape, false, {}, weights);
    // A fade position at the fade's length means full gain from the first sample.
    plain.fade_position = plain.fade_length;
    const int rf = faded.receptive_field();
    // Each layer adds (kernel - 1) * dilation to the one current sample: 1 + 2*7 + 2*9 = 33.
    EXPECT_EQ(rf, 1 + 2 * (1 + 2 + 4) + 2 * (1 + 8));
    EXPECT_EQ(faded.fade_position, -rf);

    const std::vector<float> in(6000, 0.3f);
    const int blocks[] = {100, 37, 512};
    const auto a = neural_test::render(faded, in, blocks);
    const auto b = neural_test::render(plain, in, blocks);
    // The position starts at -33 and moves on by one per sample, so sample 33 sits at position 0,
    // where the gain is still 0. That is why the range includes rf and covers 34 samples.
    for (int t = 0; t <= rf; ++t)
        ASSERT_EQ(a[static_cast<std::size_t>(t)], 0.0f) << t;
    // Shows that the raw network is not silent here, so the zeros above come from the fade.
    ASSERT_NE(b[static_cast<std::size_t>(rf + 1)], 0.0f);
    for (int k = 1; k < 4000; ++k) {
        const auto t = static_cast<std::size_t>(rf + k);
        // The comparison is exact, so the gain has to be formed as k times the rounded 1/4000;
        // dividing k by 4000 could round differently in the last bit.
        ASSERT_EQ(a[t], b[t] * (static_cast<float>(k) * (1.0f / 4000.0f))) << k;
    }
    // From sample 33 + 4000 = 4033 on, the gain is 1 and both networks must agree exactly.
    for (std::size_t t = static_cast<std::size_t>(rf + 4000); t < in.size(); ++t)
        ASSERT_EQ(a[t], b[t]) << t;
}

TEST(WaveNet, APlainLayerAppliesItsNamedActivation)
{
    // One channel, kernel 1: the output is head * activation(w x + bias).
    const float w = 1.5f, bias = -0.2f, mixer = 0.7f, head = 2.0f;
    std::vector<float> in = neural_test::pluck(600);
    for (float& x : in)
        x *= 4.0f;
    for (const char* name : {"Tanh", "Fasttanh", "Hardtanh", "ReLU", "Sigmoid"}) {
        // The four weights are consumed in this order: kernel, bias, mixer, head. The mixer must
        // still be supplied although it does not show in the output, because the only layer has no
        // successor to feed.
        WaveNet net({array(1, 1, 1, {1}, false, name)}, false, {}, std::vector<float>{w, bias, mixer, head});
        net.fade_position = net.fade_length;
        const int blocks[] = {37, 128};
        const auto out = neural_test::render(net, in, blocks);
        // The reference looks the activation up by the same name and applies it to one value at a
        // time, so the network's use on whole blocks has to give equal results for each sample.
        activations::Activation* activation = activations::Activation::get_activation(name);
        for (std::size_t t = 0; t < in.size(); ++t) {
            float z = w * in[t] + bias;
            activation->apply(&z, 1);
            ASSERT_EQ(out[t], head * z) << name << " at " << t;
        }
    }
}

TEST(WaveNet, BlockSplitsGiveTheSameSamplesAcrossARewind)
{
    const auto shape = smallShape();
    const auto weights = randomWeights(weightCount(shape));
    const auto in = neural_test::pluck(70000);
    WaveNet steady(shape, false, {}, weights);
    WaveNet varied(shape, false, {}, weights);
    const int steadyBlocks[] = {128};
    // The sizes run from a single frame to 4096, so block edges fall at many different places
    // relative to the fixed blocks of 128.
    const int variedBlocks[] = {7, 333, 1, 4096, 64, 1000, 2};
    const auto a = neural_test::render(steady, in, steadyBlocks);
    const auto b = neural_test::render(varied, in, variedBlocks);
    // Both ran past the end of their histories at least once.
    EXPECT_LT(steady.arrays[0].write_column, 70000);
    // Whole vectors are compared for exact equality: neither the split nor a rewind may change
    // even the rounding.
    EXPECT_EQ(a, b);
}

TEST(WaveNet, ABlockOfZeroFramesChangesNothing)
{
    const auto shape = smallShape();
    WaveNet net(shape, false, {}, randomWeights(weightCount(shape)));
    const auto in = neural_test::pluck(300);
    const int blocks[] = {150};
    // Stops halfway through the input, so the empty block below falls between two parts of a
    // running signal.
    neural_test::render(net, std::span(in).first(150), blocks);
    const auto column = net.arrays[1].write_column;
    const auto fade = net.fade_position;
    // With no frames to handle, process must not touch the channel buffers, so null pointers are
    // passed for both.
    float* ins[1] = {nullptr};
    float* outs[1] = {nullptr};
    net.process(ins, outs, 1, 0, 1.0f, 1.0f, {});
    net.finalize_(0);
    EXPECT_EQ(net.arrays[1].write_column, column);
    EXPECT_EQ(net.fade_position, fade);

    // The default seed gives this network the same weights as net. It runs all 300 samples without
    // the empty block.
    WaveNet reference(shape, false, {}, randomWeights(weightCount(shape)));
    const int whole[] = {300};
    const auto expected = neural_test::render(reference, in, whole);
    const auto rest = neural_test::render(net, std::span(in).subspan(150), blocks);
    // At sample 150 the fade stands at -33 + 150 = 117 of 4000, so a shifted fade would show up
    // here as well as a disturbed history.
    for (std::size_t t = 0; t < 150; ++t)
        ASSERT_EQ(rest[t], expected[150 + t]) << t;
}

TEST(WaveNet, WeightCountMismatchesNameTheirCounts)
{
    const auto shape = smallShape();
    const std::size_t n = weightCount(shape);
    // Here n is 252. With 253 weights the message names both the number used and the number given.
    EXPECT_EQ(constructionError(shape, false, n + 1), "Parameter mismatch: assigned " + std::to_string(n) +
                                                          " parameters, but " + std::to_string(n + 1) +
                                                          " were provided.");
    // With too few weights the message names only the number given, and the same text serves for
    // an empty list.
    EXPECT_EQ(constructionError(shape, false, n - 1),
              "Parameter mismatch: provided " + std::to_string(n - 1) + " weights, but the model expects more.");
    EXPECT_EQ(constructionError(shape, false, 0),
              "Parameter mismatch: provided 0 weights, but the model expects more.");
    // The control case: the exact count from weightCount() must be accepted.
    EXPECT_EQ(constructionError(shape, false, n), "no error");
}

TEST(WaveNet, HeadFlagAndChannelMismatchFailWithTheirMessages)
{
    const auto shape = smallShape();
    // The weight count is right here, so the head flag alone causes the failure.
    EXPECT_EQ(constructionError(shape, true, weightCount(shape)), "Head not implemented!");
    // The first array hands on 4 head channels while the second has 3 channels. This shape would
    // take 105 weights, not the 1000 passed below, so the expected message also shows that the
    // shapes are compared before the weights are counted.
    const std::vector<LayerArrayParams> mismatched = {array(3, 4, 3, {1}, true), array(3, 1, 3, {1}, true)};
    EXPECT_EQ(constructionError(mismatched, false, 1000),
              "channels of layer 1 (3) doesn't match head_size of preceding layer (4!\n");
}

TEST(WaveNet, EachArraysOwnReceptiveFieldLimitsTheBlock)
{
    // Array 0: kernel 2, dilations summing to 4096, RF 4097; array 1: RF 2.
    std::vector<int> dilations = {2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1, 1};
    const std::vector<LayerArrayParams> shape = {array(1, 1, 2, dilations, false), array(1, 1, 2, {1}, false)};
    WaveNet net(shape, false, {}, randomWeights(weightCount(shape)));
    EXPECT_EQ(net.arrays[0]._get_receptive_field(), 4097);
    // The whole network looks back 1 + 4096 + 1 = 4098 samples, one more than the first array
    // alone. The two values differ so that the limit below can tell which of them is used.
    EXPECT_EQ(net.receptive_field(), 4098);

    std::vector<float> in(61440, 0.1f), out(61440);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // The largest block that fits: 61439 + 4097 = 65536, the history length named in the message.
    // Had the network's total of 4098 been the measure, this call would throw.
    EXPECT_NO_THROW(net.process(ins, outs, 1, 61439, 1.0f, 1.0f, {}));
    net.finalize_(61439);
    const std::string expected = "Asked to accept a buffer of 61440 samples, but the buffer is too short (65536) to "
                                 "get out of the recptive field (4097); copy errors could occur!\n";
    // The second attempt checks that a refused block leaves the network able to refuse the next
    // one in the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            net.process(ins, outs, 1, 61440, 1.0f, 1.0f, {});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), expected);
        }
        // Still the length of the last accepted block: the refusal must come before this count is
        // updated.
        EXPECT_EQ(net.cached_frames, 61439);
    }
}

TEST(WaveNet, ANaNInsideTheNetworkGivesZeroAtTheOutput)
{
    const auto shape = smallShape();
    WaveNet net(shape, false, {}, randomWeights(weightCount(shape)));
    // Without this the fade would itself give zeros at the start, which the check below does not
    // allow outside the NaN's reach.
    net.fade_position = net.fade_length;
    const int rf = net.receptive_field();
    std::vector<float> in(400, 0.2f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    const int blocks[] = {64};
    const auto out = neural_test::render(net, in, blocks);
    for (std::size_t t = 0; t < out.size(); ++t) {
        // A sample at 100 is still in view of outputs 100 to 132 with a receptive field of 33.
        // From 133 on the output has to be finite and nonzero again, so the NaN must not linger in
        // the histories.
        const bool reached = t >= 100 && t < static_cast<std::size_t>(100 + rf);
        if (reached)
            EXPECT_EQ(out[t], 0.0f) << t;
        else
            EXPECT_TRUE(std::isfinite(out[t]) && out[t] != 0.0f) << t;
    }
}

TEST(WaveNet, CatWaveNetSortsItsParameterNamesAndAddsMissingOnesAtZero)
{
    const auto shape = smallShape();
    // The names are passed out of order on purpose for the sort. They add nothing to the weight
    // count, which is the same as for a network without parameters.
    WaveNet net(shape, false, {"tone", "gain"}, randomWeights(weightCount(shape)));
    EXPECT_EQ(net.param_names, (std::vector<std::string>{"gain", "tone"}));
    const auto in = neural_test::pluck(64);
    const int blocks[] = {64};
    neural_test::render(net, in, blocks, {{"Gain", 0.75f}});
    // One row more than there are names; rows 1 and 2 follow the sorted order, gain and then tone.
    EXPECT_EQ(net.condition.rows(), 3);
    // The value was set under "Gain", so the lookup ignores case, and it is spread along the
    // block: column 10 is just one sample of it.
    EXPECT_EQ(net.condition(1, 10), 0.75f);
    EXPECT_EQ(net.condition(2, 10), 0.0f);
    ASSERT_NE(net.findParam("tone"), nullptr);
}

// Sizes from a hostile file fail before anything sizeable is allocated.
TEST(WaveNet, HostileSizesFailBeforeAllocating)
{
    const struct {
        const char* what;
        std::vector<LayerArrayParams> arrays;
    } cases[] = {
        {"negative channels", {array(-4, 1, 3, {1}, true)}},
        {"zero channels", {array(0, 1, 3, {1}, true)}},
        {"10^9 channels", {array(1000000000, 1, 3, {1}, true)}},
        {"zero kernel", {array(4, 1, 0, {1}, true)}},
        {"huge kernel", {array(4, 1, 1 << 30, {1}, true)}},
        {"dilation 0", {array(4, 1, 3, {0}, true)}},
        {"negative dilation", {array(4, 1, 3, {-8}, true)}},
        {"no dilations", {array(4, 1, 3, {}, true)}},
        {"receptive field past the cap", {array(4, 1, 16, {32768, 32768}, true)}},
        {"histories past 1 GiB", {array(256, 1, 3, std::vector<int>(64, 1), true)}},
        {"count past 32 bits", {array(256, 256, 16, std::vector<int>(64, 2), true),
                                array(256, 1, 16, std::vector<int>(64, 2), true)}},
        {"unknown activation", {array(4, 1, 3, {1}, false, "Swish")}},
        {"last head size not 1", {array(4, 4, 3, {1}, true)}},
        {"no arrays", {}},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        AllocationScope scope;
        // Each row gets the same 16 weights, since weightCount() cannot handle these shapes. The
        // vector is built inside the measured scope, so its 64 bytes count towards the limit.
        EXPECT_THROW(WaveNet(c.arrays, false, {}, std::vector<float>(16, 0.1f)), std::runtime_error) << c.what;
        // Leaves room for a message and small copies, but not for buffers sized from the
        // parameters.
        EXPECT_LT(scope.bytes(), 4096u) << c.what;
        // Bounds the time too, so that a long loop over a huge size fails the test even if it
        // allocates nothing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << c.what;
    }
}

TEST(WaveNet, NonFiniteWeightsAreRefused)
{
    const auto shape = smallShape();
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        auto weights = randomWeights(weightCount(shape));
        // The count stays correct, so only the value itself can cause the refusal.
        weights[5] = bad;
        EXPECT_THROW(WaveNet(shape, false, {}, weights), std::runtime_error);
    }
}

} // namespace

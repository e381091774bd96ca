// The runner base, the input history, the convolutions and the activations.
#include "neural/Activations.h"
#include "neural/Convolution.h"
#include "neural/DSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace {

// Runs one block through a network with two output channels.
void runBlock(DSP<float>& dsp, std::vector<float>& in, std::vector<float>& left, std::vector<float>& right,
              float inputGain, float outputGain, const DSP<float>::Parameters& parameters)
{
    // One input feeds both outputs; the base writes the same signal to each.
    float* ins[1] = {in.data()};
    float* outs[2] = {left.data(), right.data()};
    dsp.process(ins, outs, 2, static_cast<int>(in.size()), inputGain, outputGain, parameters);
    // Follows process with the same frame count. Once both have run, a history runner's offset
    // lies just past the block, which the history test relies on.
    dsp.finalize_(static_cast<int>(in.size()));
}

TEST(RunnerBase, GainsTwoAndHalfGiveTheInputOnEveryOutput)
{
    DSP<float> dsp;
    std::vector<float> in = {0.25f, -0.5f, 0.125f, 1e-3f, -0.75f};
    // The fill value 9 makes an output that was never written fail the comparison.
    std::vector<float> left(in.size(), 9.0f), right(in.size(), 9.0f);
    // Both gains are powers of two, so 2 * 0.5 restores these samples without rounding and exact
    // equality holds.
    runBlock(dsp, in, left, right, 2.0f, 0.5f, {});
    EXPECT_EQ(left, in);
    EXPECT_EQ(right, in);
}

TEST(RunnerBase, NamesAreLowerCasedAndTheLastMetInTheMapWins)
{
    DSP<float> dsp;
    std::vector<float> in(4, 0.1f), left(4), right(4);
    const DSP<float>::Parameters parameters = {{"Input", 1.0f}, {"input", 2.0f}};
    // The expected value comes from walking the same map, so the test does not depend on the order
    // in which the container yields the two spellings.
    float last = 0.0f;
    for (const auto& [name, value] : parameters)
        last = value;
    runBlock(dsp, in, left, right, 1.0f, 1.0f, parameters);
    // Both spellings fold to one name, so the second updates the entry of the first and adds none.
    ASSERT_EQ(dsp.param_values.size(), 1u);
    EXPECT_EQ(dsp.param_values[0].name, "input");
    EXPECT_EQ(dsp.param_values[0].value, last);
}

TEST(RunnerBase, TheSameMapTwiceClearsTheFlagAndANaNSetsItEveryTime)
{
    DSP<float> dsp;
    // The flag starts raised, so the first block counts as a change even with no parameters
    // passed.
    EXPECT_TRUE(dsp.params_changed);
    std::vector<float> in(4, 0.1f), left(4), right(4);
    const DSP<float>::Parameters same = {{"Gain", 0.5f}};
    runBlock(dsp, in, left, right, 1.0f, 1.0f, same);
    EXPECT_TRUE(dsp.params_changed);
    runBlock(dsp, in, left, right, 1.0f, 1.0f, same);
    EXPECT_FALSE(dsp.params_changed);
    runBlock(dsp, in, left, right, 1.0f, 1.0f, {{"Gain", 0.25f}});
    EXPECT_TRUE(dsp.params_changed);
    // NaN compares unequal to itself, so comparing the stored value with the new one finds a
    // change on each call, even with the same map.
    const DSP<float>::Parameters nan = {{"Gain", std::numeric_limits<float>::quiet_NaN()}};
    for (int i = 0; i < 3; ++i) {
        runBlock(dsp, in, left, right, 1.0f, 1.0f, nan);
        EXPECT_TRUE(dsp.params_changed) << "call " << i;
    }
}

TEST(RunnerBase, ZeroFramesOrChannelsWriteNothing)
{
    DSP<float> dsp;
    std::vector<float> in(4, 0.5f), out(4, 7.0f);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // Calls process directly because runBlock fixes two outputs and the full input length. Zero
    // frames, zero channels and negative counts of both must leave the fill value 7 in place.
    dsp.process(ins, outs, 1, 0, 1.0f, 1.0f, {});
    dsp.process(ins, outs, 0, 4, 1.0f, 1.0f, {});
    dsp.process(ins, outs, -1, -3, 1.0f, 1.0f, {});
    EXPECT_EQ(out, std::vector<float>(4, 7.0f));
}

// A history runner with the base's identity core.
class HistoryProbe : public Buffer<float> {
public:
    explicit HistoryProbe(int rf)
        : Buffer<float>(rf)
    {
    }
    int rewinds = 0;

protected:
    // Stores the block in the history before the base core produces the output, the order a runner
    // that reads its past from the history needs.
    void _process_core_() override
    {
        _update_buffers_();
        DSP<float>::_process_core_();
    }
    // Counts the rewind, then lets Buffer do it; without the base call the offset would never
    // return to the front.
    void _rewind_buffers_() override
    {
        ++rewinds;
        Buffer<float>::_rewind_buffers_();
    }
};

TEST(InputHistory, ReceptiveFieldThreeWithBlocksOf64GrowsFrom96To4096)
{
    HistoryProbe probe(3);
    EXPECT_EQ(probe.history.size(), 96u);
    // The offset starts at the receptive field, which leaves room for three past samples ahead of
    // the first block.
    EXPECT_EQ(probe.history_offset, 3);
    std::vector<float> in(64), left(64), right(64);
    // Each sample holds its own running number, so a misplaced one shows at once. The 63rd block
    // ends at 3 + 63 * 64 = 4035 and the next would need 4099, so the history rewinds there; the
    // 17 blocks left do not fill it again.
    for (int block = 0; block < 80; ++block) {
        for (int t = 0; t < 64; ++t)
            in[static_cast<std::size_t>(t)] = static_cast<float>(block * 64 + t);
        runBlock(probe, in, left, right, 1.0f, 1.0f, {});
        EXPECT_EQ(probe.history.size(), 4096u);
        // The past three samples sit right before the block, across rewinds.
        const auto o = static_cast<std::size_t>(probe.history_offset - 64);
        // The offset is already past the block, so o is where the block began. For block 5 the
        // slots before it hold 319, 318 and 317. Block 0 is left out because nothing was played
        // before it.
        for (int k = 1; k <= 3; ++k)
            if (block > 0)
                EXPECT_EQ(probe.history[o - static_cast<std::size_t>(k)], static_cast<float>(block * 64 - k));
    }
    // (4096 - 3) / 64 = 63 blocks fit before the first rewind.
    EXPECT_EQ(probe.rewinds, 1);
}

TEST(Conv1D, KernelTwoDilationFourReadsFourColumnsBack)
{
    Conv1D conv;
    conv.set_size_(2, 3, 2, true, 4);
    // For each output, input, tap; then the bias.
    std::vector<float> weights;
    // Twelve taps and three biases, with distinct sizes and alternating signs, so that two swapped
    // indices change the result.
    for (int i = 0; i < 3 * 2 * 2 + 3; ++i)
        weights.push_back(0.1f * static_cast<float>(i + 1) * (i % 2 == 0 ? 1.0f : -1.0f));
    std::span<const float> list(weights);
    // set_params_ advances this iterator as it reads; ending at list.end() shows that it took all
    // 15 values.
    auto position = list.begin();
    conv.set_params_(position);
    EXPECT_EQ(position, list.end());
    // tap(k, o, i) comes from list index (o * 2 + i) * 2 + k: tap(0, 1, 0) is 4 and tap(1, 2, 1)
    // is (4 + 1) * 2 + 1 = 11.
    EXPECT_EQ(conv.tap(0, 1, 0), weights[4]);
    EXPECT_EQ(conv.tap(1, 1, 0), weights[5]);
    EXPECT_EQ(conv.tap(1, 2, 1), weights[11]);

    // X has four extra columns in front, one dilation of past input, so output column 0 can read X
    // columns 0 and 4.
    neural::Matrix X(2, 4 + 6), Y(3, 6);
    for (long c = 0; c < X.cols(); ++c)
        for (long r = 0; r < 2; ++r)
            X(r, c) = std::sin(0.7f * static_cast<float>(c) + static_cast<float>(r));
    conv.process_(X, Y, 4, 6, 0);
    for (int t = 0; t < 6; ++t)
        for (int o = 0; o < 3; ++o) {
            double expected = conv.bias[static_cast<std::size_t>(o)];
            // Tap 0 takes the older column t and tap 1 the current one, t + 4. The sum is in
            // double, so the tolerance only has to absorb the kernel's float rounding.
            for (int c = 0; c < 2; ++c)
                expected += double(conv.tap(0, o, c)) * X(c, t) + double(conv.tap(1, o, c)) * X(c, t + 4);
            EXPECT_NEAR(Y(o, t), expected, 1e-6) << "output " << o << " column " << t;
        }
}

TEST(Conv1x1, WeightOrderIsOutputThenInputThenBias)
{
    Conv1x1 conv;
    conv.set_size_(2, 2, true);
    const std::vector<float> weights = {1.0f, 2.0f, 3.0f, 4.0f, 0.5f, -0.5f};
    std::span<const float> list(weights);
    auto position = list.begin();
    conv.set_params_(position);
    neural::Matrix X(2, 1), Y(2, 1);
    X(0, 0) = 1.0f;
    X(1, 0) = 10.0f;
    conv.process_(X, Y, 0, 1, 0);
    // 1 * 1 + 2 * 10 + 0.5 = 21.5, and the second row gives 3 + 40 - 0.5 = 42.5. Reading the
    // weights input first would give 31.5 for the first.
    EXPECT_EQ(Y(0, 0), 21.5f);
    EXPECT_EQ(Y(1, 0), 42.5f);
}

TEST(Activations, RegistryHoldsTheFiveNamesExactly)
{
    for (const char* name : {"Tanh", "Hardtanh", "Fasttanh", "ReLU", "Sigmoid"})
        EXPECT_NE(activations::Activation::get_activation(name), nullptr) << name;
    for (const char* name : {"tanh", "relu", "Softsign", ""})
        EXPECT_EQ(activations::Activation::get_activation(name), nullptr) << name;
    // Checked after the failed lookups, so it also shows that asking for an unknown name adds no
    // entry.
    EXPECT_EQ(activations::Activation::_activations.size(), 5u);
}

TEST(Activations, DocumentedValues)
{
    // Fasttanh is an approximation with values of its own: at 1 it gives 0.7618435 where tanh is
    // about 0.7615942, so the two cannot be swapped.
    const struct {
        const char* name;
        float x;
        float y;
    } cases[] = {
        {"Fasttanh", 0.0f, 0.0f},         {"Fasttanh", 1.0f, 0.7618435f}, {"Fasttanh", 2.0f, 0.9637174f},
        {"Fasttanh", -1.0f, -0.7618435f}, {"Hardtanh", 1.5f, 1.0f},       {"Hardtanh", -3.0f, -1.0f},
        {"Hardtanh", 0.25f, 0.25f},       {"ReLU", -0.1f, 0.0f},          {"ReLU", 0.3f, 0.3f},
        {"Sigmoid", 0.0f, 0.5f},          {"Tanh", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        float v = c.x;
        activations::Activation::get_activation(c.name)->apply(&v, 1);
        EXPECT_EQ(v, c.y) << c.name << "(" << c.x << ")";
    }
    // NaN is not greater than zero, so ReLU turns it into 0 and does not pass it on.
    float nan = std::numeric_limits<float>::quiet_NaN();
    activations::Activation::get_activation("ReLU")->apply(&nan, 1);
    EXPECT_EQ(nan, 0.0f);
}

TEST(Activations, TanhAndSigmoidFollowTheFunctionsOverTheirRange)
{
    std::vector<float> xs;
    for (int i = -2000; i <= 2000; ++i)
        xs.push_back(static_cast<float>(i) * 0.01f);
    std::vector<float> t = xs, s = xs;
    activations::Activation::get_activation("Tanh")->apply(t.data(), static_cast<long>(t.size()));
    activations::Activation::get_activation("Sigmoid")->apply(s.data(), static_cast<long>(s.size()));
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        // The tolerance is relative to tanh. The floor of 1e-3 matters only at x = 0, where a
        // purely relative bound would be zero; the next point, 0.01, is already above it.
        EXPECT_NEAR(t[i], std::tanh(x), 4e-7 * std::max(1e-3, std::fabs(std::tanh(x)))) << x;
        EXPECT_NEAR(s[i], 1.0 / (1.0 + std::exp(-x)), 3e-7) << x;
    }
}

} // namespace

// The LSTM runner.
#include "NeuralTestSupport.h"
#include "neural/LSTM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using LSTM = lstm::LSTM<float>;

// The head takes hidden + 1 values. Each layer adds four gate rows per cell over input and hidden
// state, then 6 * H for four biases, h0 and c0. One layer of one cell with one input needs 2 + 8 +
// 6 = 16, the length of the list in OneCellFollowsTheGateEquations.
std::size_t weightCount(int layers, int input, int hidden)
{
    std::size_t n = static_cast<std::size_t>(hidden) + 1;
    for (int l = 0; l < layers; ++l) {
        // Layers after the first read the hidden state of the layer before, so their input width
        // is H.
        const std::size_t I = static_cast<std::size_t>(l == 0 ? input : hidden), H = static_cast<std::size_t>(hidden);
        n += 4 * H * (I + H) + 6 * H;
    }
    return n;
}

std::vector<float> randomWeights(std::size_t n, unsigned seed = 9)
{
    // The fixed seed gives the same list on each run, and a longer list starts with the values of
    // a shorter one.
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.4f);
    std::vector<float> w(n);
    for (float& v : w)
        v = normal(random);
    return w;
}

TEST(LSTM, NoLayersIsTheIdentity)
{
    // The five head values are still supplied, but with no layers the output is the input itself,
    // not scaled by the head.
    LSTM net(0, 1, 4, randomWeights(weightCount(0, 1, 4)), nullptr);
    const auto in = neural_test::pluck(500);
    const int blocks[] = {64};
    EXPECT_EQ(neural_test::render(net, in, blocks), in);
}

TEST(LSTM, OneCellFollowsTheGateEquations)
{
    // H = 1, I = 1: weight rows i, f, g, o of (x, h); bias; h0; c0; head.
    const std::vector<float> w = {0.5f, -0.3f, 0.2f, 0.4f, -0.6f, 0.1f, 0.3f, 0.7f, 0.05f, -0.05f,
                                  0.1f, 0.0f,  0.2f, -0.1f, 1.5f, 0.25f};
    LSTM net(1, 1, 1, w, nullptr);
    const std::vector<float> in = {0.3f, -0.2f, 0.8f};
    // The split after two samples makes the third depend on h and c kept between calls.
    const int blocks[] = {2, 1};
    const auto out = neural_test::render(net, in, blocks);
    auto sigmoid = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
    // The starting state is w[12] and w[13], not zero.
    double h = 0.2, c = -0.1;
    for (std::size_t t = 0; t < in.size(); ++t) {
        const double x = in[t];
        const double i = w[0] * x + w[1] * h + w[8], f = w[2] * x + w[3] * h + w[9];
        const double g = w[4] * x + w[5] * h + w[10], o = w[6] * x + w[7] * h + w[11];
        // The gates above all use the old h. The cell state must be updated before h, which reads
        // the new c.
        c = sigmoid(f) * c + sigmoid(i) * std::tanh(g);
        h = sigmoid(o) * std::tanh(c);
        EXPECT_NEAR(out[t], 1.5 * h + 0.25, 1e-6) << t;
    }
}

TEST(LSTM, CatLstmSlotsFollowSortedKeysAndLowerCasedHostNames)
{
    const auto parameters = nlohmann::json::parse(R"({"tone": 0.5, "gain": 0.5, "Level": 1})");
    // Four inputs are the sample in slot 0 and one slot per parameter. Keys sort by byte value, so
    // the capital in "Level" puts it ahead of "gain" and "tone" whatever their order in the JSON
    // text.
    LSTM net(1, 4, 3, randomWeights(weightCount(1, 4, 3)), parameters);
    ASSERT_EQ(net.param_slots.size(), 3u);
    EXPECT_EQ(net.param_slots[0], (std::pair<std::string, int>{"Level", 1}));
    EXPECT_EQ(net.param_slots[1], (std::pair<std::string, int>{"gain", 2}));
    EXPECT_EQ(net.param_slots[2], (std::pair<std::string, int>{"tone", 3}));
    const std::vector<float> in(8, 0.1f);
    const int blocks[] = {8};
    neural_test::render(net, in, blocks, {{"GAIN", 0.75f}, {"tone", 0.25f}, {"Level", 0.5f}});
    EXPECT_EQ(net.cell_input[2], 0.75f);
    EXPECT_EQ(net.cell_input[3], 0.25f);
    // The model's capitalised key never receives a value: the host's name
    // arrives lower-cased.
    EXPECT_EQ(net.cell_input[1], 0.0f);
    // The base runner leaves the flag raised after a call that brings new values; here it is down
    // once they have reached cell_input.
    EXPECT_FALSE(net.params_changed);
}

TEST(LSTM, CatLstmToneAndGainTakeSlotsTwoAndOne)
{
    const auto parameters = nlohmann::json::parse(R"({"tone": 0, "gain": 0})");
    LSTM net(1, 3, 2, randomWeights(weightCount(1, 3, 2)), parameters);
    EXPECT_EQ(net.param_slots[0], (std::pair<std::string, int>{"gain", 1}));
    EXPECT_EQ(net.param_slots[1], (std::pair<std::string, int>{"tone", 2}));
    const std::vector<float> in(4, 0.1f);
    const int blocks[] = {4};
    // Only one of the two parameters is passed, and it must land in its own slot.
    neural_test::render(net, in, blocks, {{"Gain", 0.6f}});
    EXPECT_EQ(net.cell_input[1], 0.6f);
}

TEST(LSTM, MalformedSizesAndParametersFail)
{
    // Two layers of four cells need 5 + 104 + 152 = 261 values.
    const auto w = randomWeights(weightCount(2, 1, 4));
    EXPECT_NO_THROW(LSTM(2, 1, 4, w, nullptr));
    EXPECT_NO_THROW(LSTM(2, 1, 4, randomWeights(weightCount(2, 1, 4) + 7), nullptr)) << "extra values are ignored";
    // An empty array counts as no parameters, the same as null.
    EXPECT_NO_THROW(LSTM(2, 1, 4, w, nlohmann::json::array()));
    // A short list is never read past its end.
    EXPECT_THROW(LSTM(2, 1, 4, std::span(w).first(w.size() - 1), nullptr), std::runtime_error);
    // The first cell reads the sample and one value per parameter.
    EXPECT_THROW(LSTM(2, 2, 4, w, nullptr), std::runtime_error);
    EXPECT_THROW(LSTM(-1, 1, 4, w, nullptr), std::runtime_error);
    EXPECT_THROW(LSTM(2, 1, 0, w, nullptr), std::runtime_error);
    EXPECT_THROW(LSTM(2, 1, 1000000000, w, nullptr), std::runtime_error);
    EXPECT_THROW(LSTM(1000000000, 1, 4, w, nullptr), std::runtime_error);
    // Parameters of the wrong JSON type raise the JSON library's own exception, which is not a
    // std::runtime_error, so a caller has to catch both.
    EXPECT_THROW(LSTM(2, 1, 4, w, nlohmann::json(3)), nlohmann::json::exception);
    EXPECT_THROW(LSTM(2, 1, 4, w, nlohmann::json("gain")), nlohmann::json::exception);
    auto bad = w;
    // One infinite weight is enough to refuse the whole list.
    bad[3] = std::numeric_limits<float>::infinity();
    EXPECT_THROW(LSTM(2, 1, 4, bad, nullptr), std::runtime_error);
}

} // namespace

// The linear runner.
#include "NeuralTestSupport.h"
#include "neural/Linear.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Linear, ImpulseGivesTheWeightsPlusTheBias)
{
    // The weights run from the current sample back in time, with the bias last, so the impulse
    // plays them in list order: 0.5 + 0.1 = 0.6, then 0.35, then 0.225. After that only the bias
    // is left.
    Linear<float> linear(3, true, std::vector<float>{0.5f, 0.25f, 0.125f, 0.1f});
    std::vector<float> in(200, 0.0f);
    in[0] = 1.0f;
    const int blocks[] = {64, 5, 1};
    const auto out = neural_test::render(linear, in, blocks);
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.35f);
    EXPECT_FLOAT_EQ(out[2], 0.225f);
    for (std::size_t t = 3; t < out.size(); ++t)
        ASSERT_FLOAT_EQ(out[t], 0.1f) << t;
}

TEST(Linear, WrongWeightCountFailsWithTheParamsMessage)
{
    // Three weights and a bias make four values; the lists hold three and five, so both directions
    // are covered.
    for (const auto& weights : {std::vector<float>{0.5f, 0.25f, 0.125f}, std::vector<float>{1, 2, 3, 4, 5}}) {
        try {
            Linear<float> linear(3, true, weights);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Params vector does not match expected size based on architecture parameters");
        }
    }
    // Without a bias the same three values are exactly enough.
    EXPECT_NO_THROW(Linear<float>(3, false, std::vector<float>{0.5f, 0.25f, 0.125f}));
}

TEST(Linear, HostileReceptiveFieldsFail)
{
    // Zero and negative fields must be refused before they serve as a size, and 1 << 30 does not
    // fit the four weights given.
    for (int rf : {0, -1, 1 << 30})
        EXPECT_THROW(Linear<float>(rf, false, std::vector<float>(4, 0.1f)), std::runtime_error) << rf;
}

} // namespace

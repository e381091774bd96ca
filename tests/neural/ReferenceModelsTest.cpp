// The shipped models (tools/neural/train_models.py) on the C++ runners match
// the numpy forward pass written from the runners' design
// (tools/neural/forward.py) within 1e-5 of the reference's peak.
#include "NeuralTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void expectMatchesReference(const fs::path& model, const std::string& referenceName)
{
    SCOPED_TRACE(model.filename().string());
    const fs::path folder = fs::path(LUMORA_MODELS_DIR) / "reference";
    const auto input = neural_test::readFloats((folder / "input.txt").string());
    const auto expected = neural_test::readFloats((folder / (referenceName + ".txt")).string());
    ASSERT_EQ(input.size(), expected.size());
    auto network = neural_test::buildFromFile(model.string());
    network->prepare(512);
    const int blocks[] = {128, 7, 333, 1, 512};
    const auto out = neural_test::render(*network, input, blocks);
    float peak = 0.0f;
    for (float v : expected)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.01f) << "a silent reference proves nothing";
    double worst = 0.0;
    for (std::size_t t = 0; t < out.size(); ++t)
        worst = std::max(worst, std::fabs(double(out[t]) - double(expected[t])));
    EXPECT_LE(worst, 1e-5 * peak) << "largest difference " << worst << " at peak " << peak;
}

TEST(ReferenceModels, EveryShippedModelMatchesTheNumpyForwardPass)
{
    int models = 0;
    for (const auto& entry : fs::directory_iterator(LUMORA_MODELS_DIR))
        if (entry.path().extension() == ".qvnam") {
            expectMatchesReference(entry.path(), entry.path().stem().string());
            ++models;
        }
    // Linear, two ConvNets, LSTM, CatLSTM, WaveNet, CatWaveNet.
    EXPECT_EQ(models, 7);
}

TEST(ReferenceModels, TheOpenFormatLinearModelHoldsTheSameNetwork)
{
    expectMatchesReference(fs::path(LUMORA_MODELS_DIR) / "linear.nam", "linear");
}

} // namespace

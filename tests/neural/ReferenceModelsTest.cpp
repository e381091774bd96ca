// The shipped models (tools/neural/train_models.py), read by the loaders of
// both formats, match the numpy forward pass written from the runners'
// design (tools/neural/forward.py): the maker's within 1e-5 of the
// reference's peak, the open format's, which start from a state settled over
// tens of thousands of samples, within 1e-5 of full scale.
#include "NeuralTestSupport.h"
#include "neural/ModelFile.h"
#include "neural/ModelLoader.h"
#include "neural/NAMModeller.h"
#include "neural/nam/DSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kReferences = fs::path(LUMORA_MODELS_DIR) / "reference";
const int kBlocks[] = {128, 7, 333, 1, 512};

void expectMatches(const std::vector<float>& out, const std::string& referenceName, float scale = 0.0f)
{
    const auto expected = neural_test::readFloats((kReferences / (referenceName + ".txt")).string());
    ASSERT_EQ(out.size(), expected.size());
    float peak = 0.0f;
    for (float v : expected)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.01f) << "a silent reference proves nothing";
    peak = std::max(peak, scale);
    double worst = 0.0;
    for (std::size_t t = 0; t < out.size(); ++t)
        worst = std::max(worst, std::fabs(double(out[t]) - double(expected[t])));
    EXPECT_LE(worst, 1e-5 * peak) << "largest difference " << worst << " at peak " << peak;
}

std::vector<float> referenceInput()
{
    return neural_test::readFloats((kReferences / "input.txt").string());
}

TEST(ReferenceModels, EveryMakersModelMatchesTheNumpyForwardPass)
{
    int models = 0;
    for (const auto& entry : fs::directory_iterator(LUMORA_MODELS_DIR))
        if (entry.path().extension() == ".qvnam") {
            SCOPED_TRACE(entry.path().filename().string());
            auto network = qv::get_dsp(entry.path().string());
            network->prepare(512);
            expectMatches(neural_test::render(*network, referenceInput(), kBlocks), entry.path().stem().string());
            ++models;
        }
    // Linear, two ConvNets, LSTM, CatLSTM, WaveNet, CatWaveNet.
    EXPECT_EQ(models, 7);
}

TEST(ReferenceModels, EveryOpenModelMatchesTheForwardPassAfterSettling)
{
    int models = 0;
    for (const auto& entry : fs::directory_iterator(LUMORA_MODELS_DIR))
        if (entry.path().extension() == ".nam") {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            nam::dspData data = readDspData(model_file::readModelFile(entry.path().string()));
            auto network = nam::get_dsp(data);
            std::vector<float> in = referenceInput(), out(in.size());
            for (std::size_t at = 0, i = 0; at < in.size(); ++i) {
                const int n = std::min<int>(kBlocks[i % std::size(kBlocks)], static_cast<int>(in.size() - at));
                network->process(in.data() + at, out.data() + at, n);
                network->finalize_(n);
                at += static_cast<std::size_t>(n);
            }
            expectMatches(out, name, 1.0f);
            ++models;
        }
    // Linear, WaveNet (with a head scale), LSTM.
    EXPECT_EQ(models, 3);
}

} // namespace

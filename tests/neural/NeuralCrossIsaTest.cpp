// Every runner gives the same output, bit for bit, under every instruction set
// the machine has. The set is chosen once per process, so the test runs this
// binary once per set (LUMORA_ISA) with --print-hashes and compares.
#include "NeuralTestSupport.h"
#include "neural/ConvNet.h"
#include "neural/LSTM.h"
#include "neural/ModelLoader.h"
#include "neural/Linear.h"
#include "neural/WaveNet.h"
#include "platform/ScopedFlushToZero.h"
#include "platform/VectorDispatch.h"
#include "support/CrossIsaRun.h"
#include "support/SampleHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The fixed seed gives every run of this binary the same weights, without which hashes from
// separate processes could not be compared.
std::vector<float> randomWeights(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    std::vector<float> w(n);
    for (float& v : w)
        v = normal(random);
    return w;
}

// The kernel size is fixed at 3, and waveNetWeights counts with the same 3; change both together.
qv::LayerArrayParams layerArray(int channels, int headSize, std::vector<int> dilations, bool gated,
                                const char* activation)
{
    qv::LayerArrayParams a;
    a.channels = channels;
    a.head_size = headSize;
    a.kernel_size = 3;
    a.dilations = std::move(dilations);
    a.gated = gated;
    a.activation = activation;
    return a;
}

// Adds up each layer's dilated convolution, its bias and its 1x1 mix, then one closing weight per
// channel of the first array. For the arrays in hashes, the first layer takes 78 + 26 + 169 = 273,
// the other three gated ones 1209 each and the three plain ones 689 each; with the last 13 that
// makes 5980.
std::size_t waveNetWeights(const std::vector<qv::LayerArrayParams>& arrays)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        const auto& a = arrays[i];
        // A gated layer produces two rows per channel, which doubles its convolution and bias but
        // not the 1x1 mix.
        const std::size_t g = a.gated ? 2 : 1, C = static_cast<std::size_t>(a.channels);
        for (std::size_t j = 0; j < a.dilations.size(); ++j)
            n += g * C * ((i == 0 && j == 0) ? 1 : C) * 3 + g * C + C * C;
    }
    return n + static_cast<std::size_t>(arrays.front().channels);
}

// Widths that leave every kind of tail: 13 and 21 channels, 17 hidden units.
std::map<std::string, std::uint64_t> hashes()
{
    platform::ScopedFlushToZero ftz;
    const auto in = neural_test::pluck(12000, 4);
    // Uneven lengths, cycled by render, make the runners start and stop at positions that do not
    // line up with a vector width.
    const int blocks[] = {128, 7, 333, 64, 1, 512, 96, 33};
    std::map<std::string, std::uint64_t> all;
    // The name is the key that matches results between runs, so it must be unique: a second
    // network under the same name would replace the first hash.
    auto run = [&](const std::string& name, DSP<float>& network) {
        all[name] = sampleHash(neural_test::render(network, in, blocks));
    };
    for (const char* activation : {"Tanh", "Fasttanh", "Hardtanh", "ReLU", "Sigmoid"}) {
        const std::vector<qv::LayerArrayParams> arrays = {layerArray(13, 13, {1, 2, 4, 8}, true, activation),
                                                          layerArray(13, 1, {1, 16, 32}, false, activation)};
        qv::WaveNet<float> wavenet(arrays, false, {}, randomWeights(waveNetWeights(arrays), 1));
        run(std::string("WaveNet/") + activation, wavenet);
    }
    const std::vector<int> dilations = {1, 2, 4, 8, 16};
    // The first block reads one channel and the other four read 21, each with kernel 2; every
    // block adds 4 * 21 + 1 values and the head 22, in all 42 + 3528 + 425 + 22 = 4017.
    const std::size_t convWeights = 21 * 2 + 4 * (21 * 21 * 2) + 5 * (4 * 21 + 1) + 22;
    convnet::ConvNet<float> conv(21, dilations, true, "Tanh", randomWeights(convWeights, 2));
    // Replaces the scales that came out of the random weights with a fixed 0.7 in every block.
    for (std::size_t b = 0; b < conv.blocks.size(); ++b)
        for (float& s : conv.blocks[b].norm_scale)
            s = 0.7f;
    run("ConvNet", conv);
    // The first layer sees 1 input + 17 hidden values, the second 17 + 17, and the head takes 17
    // weights and a bias: 1326 + 2414 + 18 = 3758.
    const std::size_t lstmWeights = (4 * 17 * 18 + 6 * 17) + (4 * 17 * 34 + 6 * 17) + 18;
    lstm::LSTM<float> recurrent(2, 1, 17, randomWeights(lstmWeights, 3), nullptr);
    run("LSTM", recurrent);
    // 257 taps and one bias make 258 weights.
    Linear<float> linear(257, true, randomWeights(258, 4));
    run("Linear", linear);
    // The shipped models, when present.
    if (std::filesystem::exists(LUMORA_MODELS_DIR))
        for (const auto& entry : std::filesystem::directory_iterator(LUMORA_MODELS_DIR))
            if (entry.path().extension() == ".qvnam") {
                // The "file/" prefix keeps these keys apart from the synthetic networks. The order
                // of the directory does not matter, as the map sorts by name.
                auto network = qv::get_dsp(entry.path().string());
                run("file/" + entry.path().filename().string(), *network);
            }
    return all;
}

TEST(NeuralCrossIsa, EveryRunnerGivesTheSameBitsUnderEverySet)
{
    const auto reference = crossisa::hashesUnder(platform::Isa::Baseline);
    // Five WaveNets, ConvNet, LSTM and Linear give 8 even without shipped models; fewer means the
    // run broke off, and comparing would prove little.
    ASSERT_GE(reference.size(), 8u) << "the baseline run printed too little";
    crossisa::expectEveryWiderSetMatches(reference);
}

} // namespace

// The binary has its own main because it serves both as the test and as the run that the test
// starts once per instruction set.
int main(int argc, char** argv)
{
    return crossisa::main(argc, argv, [](const std::vector<std::string>&) {
        // The WaveNet runner reports a successful load on standard output.
        std::cout.setstate(std::ios::failbit);
        return hashes();
    });
}

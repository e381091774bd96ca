#include "NeuralTestSupport.h"

#include "neural/ConvNet.h"
#include "neural/LSTM.h"
#include "neural/Linear.h"
#include "neural/WaveNet.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

namespace neural_test {

std::vector<float> render(DSP<float>& network, std::span<const float> input, std::span<const int> blocks,
                          const DSP<float>::Parameters& parameters)
{
    std::vector<float> out(input.size());
    std::vector<float> in(input.begin(), input.end());
    std::size_t done = 0;
    for (std::size_t i = 0; done < input.size(); ++i) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[i % blocks.size()]),
                                                             input.size() - done));
        float* ins[1] = {in.data() + done};
        float* outs[1] = {out.data() + done};
        network.process(ins, outs, 1, n, 1.0f, 1.0f, parameters);
        network.finalize_(n);
        done += static_cast<std::size_t>(n);
    }
    return out;
}

std::vector<float> pluck(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> out(static_cast<std::size_t>(frames));
    const double rate = 48000.0;
    double f = 82.41 * (1.0 + 3.0 * unit(random));
    int start = 0;
    while (start < frames) {
        const int length = 2000 + static_cast<int>(unit(random) * 6000.0f);
        for (int t = 0; t < length && start + t < frames; ++t) {
            const double time = t / rate;
            double s = 0.0;
            for (int h = 1; h <= 6; ++h)
                s += std::sin(2.0 * M_PI * f * h * time) * std::exp(-time * (3.0 + 2.0 * h)) / h;
            out[static_cast<std::size_t>(start + t)] = static_cast<float>(0.35 * s);
        }
        start += length;
        f = 82.41 * (1.0 + 3.0 * unit(random));
    }
    return out;
}

std::unique_ptr<DSP<float>> buildFromFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    const nlohmann::json model = nlohmann::json::parse(file);
    const std::string architecture = model.at("architecture").get<std::string>();
    const nlohmann::json& config = model.at("config");
    const std::vector<float> weights = model.at("weights").get<std::vector<float>>();
    if (architecture == "Linear")
        return std::make_unique<Linear<float>>(config.at("receptive_field").get<int>(),
                                               config.at("bias").get<bool>(), weights);
    if (architecture == "ConvNet")
        return std::make_unique<convnet::ConvNet<float>>(
            config.at("channels").get<int>(), config.at("dilations").get<std::vector<int>>(),
            config.at("batchnorm").get<bool>(), config.at("activation").get<std::string>(), weights);
    if (architecture == "LSTM" || architecture == "CatLSTM")
        return std::make_unique<lstm::LSTM<float>>(
            config.at("num_layers").get<int>(), config.at("input_size").get<int>(),
            config.at("hidden_size").get<int>(), weights,
            architecture == "CatLSTM" ? config.at("parametric") : nlohmann::json());
    if (architecture == "WaveNet" || architecture == "CatWaveNet") {
        std::vector<qv::LayerArrayParams> arrays;
        for (const auto& l : config.at("layers")) {
            qv::LayerArrayParams a;
            a.dilations = l.at("dilations").get<std::vector<int>>();
            a.input_size = l.at("input_size").get<int>();
            a.condition_size = l.at("condition_size").get<int>();
            a.head_size = l.at("head_size").get<int>();
            a.channels = l.at("channels").get<int>();
            a.kernel_size = l.at("kernel_size").get<int>();
            a.activation = l.at("activation").get<std::string>();
            a.gated = l.at("gated").get<bool>();
            a.head_bias = l.at("head_bias").get<bool>();
            arrays.push_back(a);
        }
        std::vector<std::string> names;
        if (architecture == "CatWaveNet")
            for (const auto& [key, value] : config.at("parametric").items())
                names.push_back(key);
        const bool head = config.contains("head") && config["head"].is_number() && config["head"] == 0;
        return std::make_unique<qv::WaveNet<float>>(arrays, head, names, weights);
    }
    throw std::runtime_error("Unrecognized architecture");
}

std::vector<float> readFloats(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::vector<float> values;
    double v;
    while (file >> v)
        values.push_back(static_cast<float>(v));
    return values;
}

} // namespace neural_test

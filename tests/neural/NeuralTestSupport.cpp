/*
 * Supplies the signals and the block-wise playback that the neural tests share. A test usually
 * makes its input with pluck, or loads it with readFloats, and passes it to render together with a
 * network and a list of block lengths. The network keeps its state between blocks and between
 * calls, so a second render on the same network continues from the first. Nothing here calls
 * prepare; a test that needs it does so beforehand.
 */
#include "NeuralTestSupport.h"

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
    // blocks must not be empty and its lengths must be positive, since a list of zeros would never
    // finish. The last block is cut to what remains.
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
        // Notes last 2000 to about 8000 samples, and each starts again at time zero, so pitch and
        // decay change abruptly at the joins.
        const int length = 2000 + static_cast<int>(unit(random) * 6000.0f);
        for (int t = 0; t < length && start + t < frames; ++t) {
            const double time = t / rate;
            double s = 0.0;
            // Higher partials start weaker and fade faster: the first decays at 5 per second, the
            // sixth at 15.
            for (int h = 1; h <= 6; ++h)
                s += std::sin(2.0 * M_PI * f * h * time) * std::exp(-time * (3.0 + 2.0 * h)) / h;
            out[static_cast<std::size_t>(start + t)] = static_cast<float>(0.35 * s);
        }
        start += length;
        f = 82.41 * (1.0 + 3.0 * unit(random));
    }
    return out;
}

std::vector<float> readFloats(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::vector<float> values;
    double v;
    // Reading stops at the end or at the first text that is not a number, without an error, so
    // callers should check the count.
    while (file >> v)
        values.push_back(static_cast<float>(v));
    return values;
}

} // namespace neural_test

// Costs of the neural network runners: mono, 48 kHz, 128-sample blocks, after
// the fade-ins. The counter "rtf" is the real-time factor (seconds of audio
// per second of CPU). Goals on one AVX2 core (LUMORA_ISA=avx2):
//   WaveNet, 2 arrays x 10 layers (dilations 1..512), kernel 3, 12 channels, Tanh: 30
//   the neural amp playing that WaveNet (stereo in, mono sum, clamp, tone
//   control, mix 0.5): within 10% of the WaveNet alone
//   the same with 16 channels: 15
//   LSTM, 1 layer, hidden 16: 80
//   ConvNet, 16 channels, dilations 1..128, batchnorm: 60
//   Linear, receptive field 1024: 150
#include "core/AudioSDKImpl/NAMAmp.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"
#include "neural/ConvNet.h"
#include "neural/LSTM.h"
#include "neural/Linear.h"
#include "neural/QvVAModeller.h"
#include "neural/WaveNet.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

std::vector<float> randomWeights(std::size_t n, float scale)
{
    std::mt19937 random(17);
    std::normal_distribution<float> normal(0.0f, scale);
    std::vector<float> w(n);
    for (float& v : w)
        v = normal(random);
    return w;
}

// Runs the network block after block over a looping guitar phrase.
void timeNetwork(benchmark::State& state, DSP<float>& network)
{
    platform::ScopedFlushToZero ftz;
    network.prepare(kBlock);
    std::vector<float> phrase(static_cast<std::size_t>(kRate) * 2);
    GuitarSignal(kRate, 1).fill(phrase.data(), static_cast<int>(phrase.size()));
    std::vector<float> out(kBlock);
    const DSP<float>::Parameters host = {{"Input", 0.0f}, {"Output", 0.0f}};
    std::size_t at = 0;
    auto block = [&] {
        float* ins[1] = {phrase.data() + at};
        float* outs[1] = {out.data()};
        network.process(ins, outs, 1, kBlock, 1.0f, 1.0f, host);
        network.finalize_(kBlock);
        at = (at + kBlock) % (phrase.size() - kBlock);
    };
    for (int i = 0; i < 400; ++i)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(kBlock) / static_cast<double>(kRate),
                           benchmark::Counter::kIsIterationInvariantRate);
}

// Two arrays of ten layers (dilations 1..512), kernel 3, Tanh, random weights.
std::unique_ptr<qv::WaveNet<float>> standardWaveNet(int channels)
{
    qv::LayerArrayParams a;
    a.channels = channels;
    a.head_size = channels;
    a.kernel_size = 3;
    a.dilations = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    a.gated = false;
    a.activation = "Tanh";
    qv::LayerArrayParams b = a;
    b.head_size = 1;
    const std::size_t C = static_cast<std::size_t>(channels);
    const std::size_t count = (C * 3 + C + C * C) + 19 * (C * C * 3 + C + C * C) + C;
    // The runner reports a successful load on standard output.
    std::cout.setstate(std::ios::failbit);
    auto net = std::make_unique<qv::WaveNet<float>>(std::vector<qv::LayerArrayParams>{a, b}, false,
                                                    std::vector<std::string>{}, randomWeights(count, 0.15f));
    std::cout.clear();
    return net;
}

void WaveNetStandard(benchmark::State& state)
{
    timeNetwork(state, *standardWaveNet(static_cast<int>(state.range(0))));
}
BENCHMARK(WaveNetStandard)->Name("Neural/WaveNet")->ArgName("channels")->Arg(12)->Arg(16);

void LstmOneLayer(benchmark::State& state)
{
    lstm::LSTM<float> net(1, 1, 16, randomWeights(4 * 16 * 17 + 6 * 16 + 17, 0.2f), nullptr);
    timeNetwork(state, net);
}
BENCHMARK(LstmOneLayer)->Name("Neural/LSTM/hidden:16");

void ConvNetBatchnorm(benchmark::State& state)
{
    constexpr std::size_t C = 16;
    const std::vector<int> dilations = {1, 2, 4, 8, 16, 32, 64, 128};
    std::vector<float> w;
    for (std::size_t i = 0; i < dilations.size(); ++i) {
        const auto taps = randomWeights(C * (i == 0 ? 1 : C) * 2, 0.2f);
        w.insert(w.end(), taps.begin(), taps.end());
        w.insert(w.end(), C, 0.0f);  // mean
        w.insert(w.end(), C, 1.0f);  // variance
        w.insert(w.end(), C, 1.0f);  // weight
        w.insert(w.end(), C, 0.05f); // bias
        w.push_back(1e-5f);
    }
    const auto head = randomWeights(C + 1, 0.2f);
    w.insert(w.end(), head.begin(), head.end());
    convnet::ConvNet<float> net(static_cast<int>(C), dilations, true, "Tanh", w);
    timeNetwork(state, net);
}
BENCHMARK(ConvNetBatchnorm)->Name("Neural/ConvNet/channels:16");

void LinearLong(benchmark::State& state)
{
    Linear<float> net(1024, true, randomWeights(1025, 0.01f));
    timeNetwork(state, net);
}
BENCHMARK(LinearLong)->Name("Neural/Linear/rf:1024");

// The neural amp around the 12-channel WaveNet, stereo blocks of the same
// phrase.
void NeuralAmpWaveNet(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    NAMAmpDescriptor descriptor;
    NAMAmp amp(descriptor);
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = static_cast<int>(kRate);
    settings.maxBlockSize = kBlock;
    amp.onSystemParamChanged(settings);
    amp.Activate(false);
    amp.setParameter(NAMAmp::kMix, 0.5f);
    auto host = std::make_unique<qv::QvVAModeller>();
    host->setChannels(2, 2);
    host->prepare(kBlock);
    auto network = standardWaveNet(12);
    network->prepare(kBlock);
    host->stageNetwork(std::move(network));
    amp.setModeller(std::move(host));

    std::vector<float> phrase(static_cast<std::size_t>(kRate) * 2);
    GuitarSignal(kRate, 1).fill(phrase.data(), static_cast<int>(phrase.size()));
    AutoBuffer in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(kBlock);
        out[c].resizeTo(kBlock);
    }
    std::size_t at = 0;
    auto block = [&] {
        for (int c = 0; c < 2; ++c)
            std::copy_n(phrase.data() + at, kBlock, in[c].data);
        qv::audioprocessor::ProcessParam p{2, 2, in, out, nullptr};
        amp.Process(&p);
        at = (at + kBlock) % (phrase.size() - kBlock);
    };
    for (int i = 0; i < 400; ++i)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out[0].data);
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(kBlock) / static_cast<double>(kRate),
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(NeuralAmpWaveNet)->Name("Neural/NAMAmp/WaveNet/channels:12");

} // namespace

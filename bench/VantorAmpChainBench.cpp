// The Vantor amplifier as the chain plays it: "Amp.PreampX", then
// "Amp.TonestackX", then "Amp.PowerampX", stereo, 48 kHz, 128-sample blocks,
// for each of the nine models. The counter "rtf" is the real-time factor of
// the whole chain; the goal is at least 30 for the heaviest model.
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void VantorAmpChain(benchmark::State& state, int model)
{
    platform::ScopedFlushToZero ftz;
    std::vector<std::unique_ptr<DravikLib::MultiChannelFx>> chain;
    for (const char* key : {"Amp.PreampX", "Amp.TonestackX", "Amp.PowerampX"}) {
        auto fx = std::make_unique<DravikLib::MultiChannelFx>(key);
        fx->setChannels(2);
        fx->setSampleRate(kRate);
        fx->setParameter(0, static_cast<float>(model) / 1000.0f);
        fx->powerOn(true);
        chain.push_back(std::move(fx));
    }
    chain[0]->setParameter(1, 0.7f);

    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source[2] = {std::vector<float>(static_cast<size_t>(length)),
                                    std::vector<float>(static_cast<size_t>(length))};
    GuitarSignal(kRate, 1).fill(source[0].data(), length);
    GuitarSignal(kRate, 7).fill(source[1].data(), length);
    std::vector<float> io[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* channels[2] = {io[0].data(), io[1].data()};
    DravikLib::IFxCommon::ProcessParam p{2, kBlock, channels, channels, channels};

    int position = 0;
    auto block = [&] {
        for (int c = 0; c < 2; ++c)
            std::copy_n(source[c].begin() + position, kBlock, io[c].begin());
        for (auto& fx : chain)
            fx->process(p);
        position = (position + kBlock) % length;
    };
    for (int i = 0; i < 200; ++i)
        block(); // past the power fade
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(io[0].data());
        benchmark::DoNotOptimize(io[1].data());
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    for (int model = 0; model < 9; ++model)
        benchmark::RegisterBenchmark(("VantorAmpChain/" + std::to_string(model)).c_str(),
                                     [model](benchmark::State& s) { VantorAmpChain(s, model); });
    return true;
}();

} // namespace

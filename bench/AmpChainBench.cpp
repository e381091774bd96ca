// Whole amplifiers as the amp blocks will run them: the classic chain
// ("AutoGain" through "HDEngineCab") and the Vantor chain ("Amp.PreampX"
// through "HDEngineCab"), stereo through the multi-channel wrapper, 48 kHz,
// 128-sample blocks, at default and at their heaviest settings. The counter
// "rtf" is the real-time factor of the whole chain; the classic chain at
// default settings should reach at least 40. The Vantor amplifier without
// its cabinet, once per model with the gain at 0.7, should reach 30 for the
// heaviest model.
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void AmpChainBench(benchmark::State& state, const std::vector<std::string>& keys, const std::vector<amps::Setting>& settings)
{
    if (const auto missing = amps::missingKeys(keys); !missing.empty()) {
        state.SkipWithError(("not registered yet: " + amps::joined(missing)).c_str());
        return;
    }
    platform::ScopedFlushToZero ftz;
    amps::AmpChain chain(keys, kRate, kBlock);
    chain.apply(settings);
    chain.switchOn(4096);

    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source(static_cast<size_t>(length));
    GuitarSignal(kRate, 1).fill(source.data(), length);
    std::vector<float> left(kBlock), right(kBlock);
    int position = 0;
    for (auto _ : state) {
        std::copy_n(source.begin() + position, kBlock, left.begin());
        std::copy_n(source.begin() + position, kBlock, right.begin());
        chain.process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        position = (position + kBlock) % length;
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("AmpChain/classic/default", [](benchmark::State& s) { AmpChainBench(s, amps::kClassicKeys, {}); });
    benchmark::RegisterBenchmark("AmpChain/classic/heaviest",
                                 [](benchmark::State& s) { AmpChainBench(s, amps::kClassicKeys, amps::kClassicHeaviest); });
    benchmark::RegisterBenchmark("AmpChain/vantor/default", [](benchmark::State& s) { AmpChainBench(s, amps::kVantorKeys, {}); });
    benchmark::RegisterBenchmark("AmpChain/vantor/heaviest",
                                 [](benchmark::State& s) { AmpChainBench(s, amps::kVantorKeys, amps::kVantorHeaviest); });
    const std::vector<std::string> vantorAmp = {"Amp.PreampX", "Amp.TonestackX", "Amp.PowerampX"};
    for (int model = 0; model < amps::Vantor::kModels; ++model) {
        const float choice = static_cast<float>(model) / 1000.0f;
        const std::vector<amps::Setting> settings = {{"Amp.PreampX", amps::Vantor::kModel, choice},
                                                     {"Amp.TonestackX", amps::Vantor::kModel, choice},
                                                     {"Amp.PowerampX", amps::Vantor::kModel, choice},
                                                     {"Amp.PreampX", amps::Vantor::kGain, 0.7f}};
        benchmark::RegisterBenchmark(("VantorAmpChain/" + std::to_string(model)).c_str(),
                                     [vantorAmp, settings](benchmark::State& s) { AmpChainBench(s, vantorAmp, settings); });
    }
    return true;
}();

} // namespace

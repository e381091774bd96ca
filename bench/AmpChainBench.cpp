// Whole amplifiers as the amp blocks will run them: the classic chain
// ("AutoGain" through "HDEngineCab") and the Vantor chain ("Amp.PreampX"
// through "HDEngineCab"), stereo through the multi-channel wrapper, 48 kHz,
// 128-sample blocks, at default and at their heaviest settings. The counter
// "rtf" is the real-time factor of the whole chain; the classic chain at
// default settings should reach at least 50 with AVX2 (30 on the baseline),
// the Vantor chain 40 (25). The Vantor amplifier without its cabinet, once
// per model with the gain at 0.7, should reach 30 for the heaviest model.
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// What the chain hears while it is timed.
enum class Input { Guitar, SilenceAfterPhrase };

void AmpChainBench(benchmark::State& state, const std::vector<std::string>& keys, const std::vector<amps::Setting>& settings,
                   float rate = kRate, int block = kBlock, Input input = Input::Guitar)
{
    if (const auto missing = amps::missingKeys(keys); !missing.empty()) {
        state.SkipWithError(("not registered yet: " + amps::joined(missing)).c_str());
        return;
    }
    platform::ScopedFlushToZero ftz;
    amps::AmpChain chain(keys, rate, block);
    chain.apply(settings);
    chain.switchOn(4096);

    const int length = static_cast<int>(rate) * 2 / block * block;
    std::vector<float> source(static_cast<size_t>(length));
    GuitarSignal(rate, 1).fill(source.data(), length);
    std::vector<float> left(static_cast<size_t>(block)), right(left);
    if (input == Input::SilenceAfterPhrase) {
        // A loud phrase, then silence: the tails die away into the range
        // where flush-to-zero must keep them cheap.
        std::vector<float> l(source), r(source);
        for (float& v : l)
            v *= 4.0f;
        r = l;
        chain.process(l.data(), r.data(), length);
        std::fill(source.begin(), source.end(), 0.0f);
    }
    int position = 0;
    for (auto _ : state) {
        std::copy_n(source.begin() + position, block, left.begin());
        std::copy_n(source.begin() + position, block, right.begin());
        chain.process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        position = (position + block) % length;
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(block) / rate, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("AmpChain/classic/default", [](benchmark::State& s) { AmpChainBench(s, amps::kClassicKeys, {}); });
    benchmark::RegisterBenchmark("AmpChain/classic/heaviest",
                                 [](benchmark::State& s) { AmpChainBench(s, amps::kClassicKeys, amps::kClassicHeaviest); });
    benchmark::RegisterBenchmark("AmpChain/vantor/default", [](benchmark::State& s) { AmpChainBench(s, amps::kVantorKeys, {}); });
    benchmark::RegisterBenchmark("AmpChain/vantor/heaviest",
                                 [](benchmark::State& s) { AmpChainBench(s, amps::kVantorKeys, amps::kVantorHeaviest); });
    // Each chain at default settings in 16-sample blocks (goal: at least 60%
    // of its 128-sample speed), at 96 kHz (goal: at most 2.2 times its 48 kHz
    // cost, an rtf of at least 1/2.2 of the 48 kHz one) and on silence after
    // a loud phrase (goal: no slower than on the phrase).
    for (const auto& [name, keys] : {std::pair{"classic", &amps::kClassicKeys}, std::pair{"vantor", &amps::kVantorKeys}}) {
        const std::string base = std::string("AmpChain/") + name + "/default";
        const std::vector<std::string> chainKeys = *keys;
        benchmark::RegisterBenchmark((base + "/block16").c_str(),
                                     [chainKeys](benchmark::State& s) { AmpChainBench(s, chainKeys, {}, kRate, 16); });
        benchmark::RegisterBenchmark((base + "/96kHz").c_str(),
                                     [chainKeys](benchmark::State& s) { AmpChainBench(s, chainKeys, {}, 96000.0f); });
        benchmark::RegisterBenchmark((base + "/silenceAfterPhrase").c_str(), [chainKeys](benchmark::State& s) {
            AmpChainBench(s, chainKeys, {}, kRate, kBlock, Input::SilenceAfterPhrase);
        });
    }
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

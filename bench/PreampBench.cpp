// "Amp.Preamp" per tube-stage type: stereo, 48 kHz, 128-sample blocks, as
// the per-effect table runs it. The default type is the cheapest classic row;
// type 81 is the heaviest, eight-times oversampled with three stages, noise
// expanders on two of them, the sub band and six multiband post filters.
// Goals: the heaviest at least 30 times faster than real time, the default at
// least 60 times ("rtf").
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void preampType(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("Amp.Preamp");
    fx.setChannels(2);
    fx.setSampleRate(kRate);
    fx.setParameter(1, static_cast<float>(state.range(0)) / 1000.0f);
    fx.powerOn(true);

    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source[2] = {std::vector<float>(static_cast<size_t>(length)),
                                    std::vector<float>(static_cast<size_t>(length))};
    GuitarSignal left(kRate, 1), right(kRate, 7);
    left.fill(source[0].data(), length);
    right.fill(source[1].data(), length);
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    DravikLib::IFxCommon::ProcessParam p{2, kBlock, ins, outs, ins};

    int position = 0;
    auto block = [&] {
        for (int c = 0; c < 2; ++c)
            std::copy_n(source[c].begin() + position, kBlock, in[c].begin());
        fx.process(p);
        position = (position + kBlock) % length;
    };
    for (int i = 0; i < 200; ++i)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(preampType)->Name("Preamp/type")->Arg(0)->Arg(81);

} // namespace

// "Amp.Poweramp" per power-tube type: stereo, 48 kHz, 128-sample blocks. The
// per-effect table times the default type only; the speed goal holds for
// every type. The counter "rtf" is the real-time factor.
#include "Amp/tarnOnePowerampTables.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void PowerampType(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("Amp.Poweramp");
    fx.setChannels(2);
    fx.setSampleRate(kRate);
    fx.setParameter(1, static_cast<float>(state.range(0)) / 1000.0f);
    fx.powerOn(true);

    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source[2] = {std::vector<float>(static_cast<size_t>(length)),
                                    std::vector<float>(static_cast<size_t>(length))};
    GuitarSignal(kRate, 1).fill(source[0].data(), length);
    GuitarSignal(kRate, 7).fill(source[1].data(), length);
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
    // The type names are plain ASCII.
    const std::wstring name = kPowerTubeTypes[static_cast<size_t>(state.range(0))].name;
    state.SetLabel(std::string(name.begin(), name.end()));
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(PowerampType)->DenseRange(0, kNumPowerTubeTypes - 1)->MinTime(0.1);

} // namespace

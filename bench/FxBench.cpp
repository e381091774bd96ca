// Times every registered effect: stereo, 48 kHz, 128-sample blocks, flush to
// zero. The counter "rtf" is the real-time factor (seconds of audio per
// second of CPU).
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void runEffect(benchmark::State& state, const std::string& key)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx(key);
    fx.setChannels(2);
    fx.setSampleRate(kRate);
    fx.powerOn(true);

    // A few seconds of guitar, replayed in a loop, so the signal costs nothing.
    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source[2] = {std::vector<float>(static_cast<size_t>(length)),
                                    std::vector<float>(static_cast<size_t>(length))};
    GuitarSignal left(kRate, 1), right(kRate, 7);
    left.fill(source[0].data(), length);
    right.fill(source[1].data(), length);
    // Four channel slots, for the effects that join or split the two paths of
    // a dual-path section (path A channels 0 and 1, then path B's).
    std::vector<float> in[4] = {std::vector<float>(kBlock), std::vector<float>(kBlock), std::vector<float>(kBlock),
                                std::vector<float>(kBlock)};
    std::vector<float> out[4] = {std::vector<float>(kBlock), std::vector<float>(kBlock), std::vector<float>(kBlock),
                                 std::vector<float>(kBlock)};
    float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    DravikLib::IFxCommon::ProcessParam p{2, kBlock, ins, outs, ins};

    int position = 0;
    auto block = [&] {
        for (int c = 0; c < 4; ++c)
            std::copy_n(source[c % 2].begin() + position, kBlock, in[c].begin());
        fx.process(p);
        position = (position + kBlock) % length;
    };
    for (int i = 0; i < 200; ++i)
        block(); // past the power fade and any start-up glide
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv)
{
    // Registered here, not from a static initialiser: the registry is itself
    // a static object of another unit.
    for (const auto& key : DravikLib::GetFxIds())
        benchmark::RegisterBenchmark(("Fx/" + key).c_str(), [key](benchmark::State& s) { runEffect(s, key); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole engine as the plug-in runs it: the top chain (input gain, the
// guitar-modelling place, noise gate on, live signal path, doubler on,
// output gain) with the classic demo preset (amp, spring tank, cabinet,
// EQ) and the global EQ, stereo, 48 kHz, 128-sample blocks, flush to zero.
// The counter "rtf" is the real-time factor; goal: at least 30 on an AVX2
// machine, and silence no dearer than playing.
#include "support/GuitarSignal.h"
#include "support/ProductEngineRig.h"

#include "platform/ScopedFlushToZero.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void WholeEngine(benchmark::State& state, bool silent)
{
    platform::ScopedFlushToZero ftz;
    rig::ProductEngine engine(kRate, kBlock);
    engine.engine().noiseGate()->activate();
    engine.engine().doubler()->activate();
    if (!engine.load(rig::readPreset(rig::sourcePath("bench/presets/classic-spring.json")))) {
        state.SkipWithError("classic demo preset not loaded");
        return;
    }
    // Two seconds of guitar replayed, or silence.
    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source(static_cast<size_t>(length), 0.0f);
    if (!silent)
        GuitarSignal(kRate, 1).fill(source.data(), length);
    std::vector<float> left(kBlock), right(kBlock);
    int position = 0;
    const auto runBlock = [&] {
        std::copy_n(source.begin() + position, kBlock, left.begin());
        std::copy_n(source.begin() + position, kBlock, right.begin());
        engine.process(left.data(), right.data(), kBlock);
        position = (position + kBlock) % length;
    };
    // A settling second, past every fade and the spring tank's first tail.
    for (int i = 0; i < static_cast<int>(kRate) / kBlock; ++i)
        runBlock();
    for (auto _ : state) {
        runBlock();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(WholeEngine, guitar, false)->Name("WholeEngine/classic-preset/guitar");
BENCHMARK_CAPTURE(WholeEngine, silence, true)->Name("WholeEngine/classic-preset/silence");

} // namespace

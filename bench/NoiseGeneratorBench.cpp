// The worn-recording noise generator on its own: mono, 48 kHz, 128-sample
// blocks of guitar. "rtf" is the real-time factor; it should stay above 500.
#include "Modulation/fxNoiseGenerator.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Loops two seconds of guitar through one seeded fxNoiseGenerator and times the input copy plus
// process for each block, after 200 untimed blocks.
constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void NoiseGenerator(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    fxNoiseGenerator fx;
    fx.seedNoise(1);
    fx.prepare(kRate, fx.maxBlockSize());
    fx.powerOn(true);
    // Cutting the length to whole blocks makes the wrap land exactly on 0: 96000 samples are 750
    // blocks of 128, so no copy runs past the end.
    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source(static_cast<size_t>(length));
    GuitarSignal(kRate).fill(source.data(), length);
    std::vector<float> in(kBlock), out(kBlock);
    int position = 0;
    const auto block = [&] {
        std::copy_n(source.begin() + position, kBlock, in.begin());
        float* i = in.data();
        float* o = out.data();
        fx.process(&i, &o, kBlock);
        position = (position + kBlock) % length;
    };
    for (int k = 0; k < 200; ++k)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.data());
    }
    // An iteration that takes 5 microseconds of CPU carries 128 / 48000 = 2.667 ms of audio and
    // scores about 533.
    state.counters["rtf"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(NoiseGenerator);

} // namespace

// The guitar-modelling analysis on the audio thread: the frequency-response
// analyser and the input detector (level check) fed the same mono guitar,
// 48 kHz, 128-sample blocks. "rtf" is the real-time factor; it should stay
// above 300 (AVX2).
#include "GuitarModeling/FreqResponse.h"
#include "GuitarModeling/GuitarModelingInputDetect.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void AnalyserPlusDetector(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    auto analyser = std::make_unique<FreqResponse>();
    auto detector = std::make_unique<GuitarModelingInputDetect>();
    analyser->setMaxBlockSize(kBlock);
    analyser->setSampleRate(kRate);
    analyser->reset();
    detector->setMaxBlockSize(kBlock);
    detector->setSampleRate(kRate);
    detector->setLevelCheckMode(1);
    detector->reset();
    const int length = static_cast<int>(kRate) * 4 / kBlock * kBlock;
    std::vector<float> source(static_cast<size_t>(length));
    GuitarSignal(kRate).fill(source.data(), length);
    int position = 0;
    const auto block = [&] {
        analyser->analyze(source.data() + position, kBlock);
        detector->analyze(source.data() + position, kBlock);
        position += kBlock;
        // A new measurement every pass over the signal, as the effect starts
        // one per check.
        if (position == length) {
            position = 0;
            analyser->reset();
            detector->reset();
        }
    };
    for (int k = 0; k < 200; ++k)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(detector->getCurrentEnv());
    }
    state.counters["rtf"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(AnalyserPlusDetector);

} // namespace

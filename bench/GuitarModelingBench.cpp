// The guitar-modelling analysis on the audio thread: the frequency-response
// analyser and the input detector (level check) fed the same mono guitar,
// 48 kHz, 128-sample blocks. "rtf" is the real-time factor; it should stay
// above 300 (AVX2).
//
// The guitar-modelling effect playing a loaded response (stereo, 48 kHz,
// 128-sample blocks; the table of every effect times its default state, a
// pass-through). Goals on AVX2: an electric target 150, the acoustic target
// 24 100, the bass target 22 60. TargetChange times the control side of a
// target change (design and hand-over).
#include "GuitarModeling/FreqResponse.h"
#include "GuitarModeling/GuitarModelingInputDetect.h"
#include "GuitarModeling/GuitarTargetTables.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "StereoGuitarLoop.h"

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

// Play with the S-type neck response loaded for the neck pickup.
void PlayTarget(benchmark::State& state, float targetValue)
{
    DravikLib::initFactories();
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("GuitarModeling");
    fx.setChannels(2);
    fx.prepare(kRate, DravikLib::kDefaultMaxBlockSize);
    std::vector<float> response(defaultFreqResponse(3), defaultFreqResponse(3) + kGuitarResponseBins);
    fx.setBinaryData(0, response.data(), kGuitarResponseBins * 4);
    fx.setParameter(1, targetValue);
    fx.setParameter(0, 1.0f);
    fx.powerOn(true);
    timeOnGuitarLoop(state, fx, kRate, kBlock);
}

// A target change while playing, as the page makes it: the correction
// designed and handed over, on the control thread (two targets in turn, so
// every call designs). The audio thread waits only for the swap.
void TargetChange(benchmark::State& state)
{
    DravikLib::initFactories();
    DravikLib::MultiChannelFx fx("GuitarModeling");
    fx.setChannels(2);
    fx.prepare(kRate, DravikLib::kDefaultMaxBlockSize);
    std::vector<float> response(defaultFreqResponse(3), defaultFreqResponse(3) + kGuitarResponseBins);
    fx.setBinaryData(0, response.data(), kGuitarResponseBins * 4);
    fx.setParameter(0, 1.0f);
    int k = 0;
    for (auto _ : state)
        fx.setParameter(1, (k++ % 2 == 0) ? 0.003f : 0.013f);
}
BENCHMARK(TargetChange)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    benchmark::RegisterBenchmark("GuitarModeling/Play/Electric", [](benchmark::State& s) { PlayTarget(s, 0.0f); });
    benchmark::RegisterBenchmark("GuitarModeling/Play/Acoustic", [](benchmark::State& s) { PlayTarget(s, 0.024f); });
    benchmark::RegisterBenchmark("GuitarModeling/Play/Bass", [](benchmark::State& s) { PlayTarget(s, 0.022f); });
    return true;
}();

} // namespace

// The acoustic and bass voicings of the guitar-modelling effect on their own:
// one voicing per channel, stereo guitar, 48 kHz, 128-sample blocks. "rtf"
// is the real-time factor. The whole effect must stay above 100 (acoustic)
// and 60 (bass) on AVX2, so these take well under that share of a block.
#include "GuitarModeling/GuitarModelingGuitarToAcoustic.h"
#include "GuitarModeling/GuitarModelingGuitarToBass.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

template <class Voicing>
void timeStereo(benchmark::State& state, Voicing& left, Voicing& right)
{
    platform::ScopedFlushToZero ftz;
    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source[2], out(kBlock);
    for (int c = 0; c < 2; ++c) {
        source[c].resize(static_cast<size_t>(length));
        GuitarSignal(kRate, c == 0 ? 1u : 7u).fill(source[c].data(), length);
    }
    int position = 0;
    const auto block = [&] {
        left.process(source[0].data() + position, out.data(), kBlock);
        right.process(source[1].data() + position, out.data(), kBlock);
        position = (position + kBlock) % length;
    };
    for (int k = 0; k < 200; ++k)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void AcousticVoicingStereo(benchmark::State& state)
{
    auto left = std::make_unique<GuitarModelingGuitarToAcoustic>();
    auto right = std::make_unique<GuitarModelingGuitarToAcoustic>();
    for (auto* v : {left.get(), right.get()}) {
        v->prepare(kBlock);
        v->setSampleRate(kRate);
        v->setTargetAcousticType(static_cast<int>(state.range(0)));
    }
    timeStereo(state, *left, *right);
}
BENCHMARK(AcousticVoicingStereo)->Arg(0)->Arg(1);

void BassVoicingStereo(benchmark::State& state)
{
    auto left = std::make_unique<GuitarModelingGuitarToBass>();
    auto right = std::make_unique<GuitarModelingGuitarToBass>();
    for (auto* v : {left.get(), right.get()}) {
        v->prepare(kBlock);
        v->setSampleRate(kRate);
        v->setTargetBass(static_cast<int>(state.range(0)));
    }
    timeStereo(state, *left, *right);
}
BENCHMARK(BassVoicingStereo)->Arg(0)->Arg(1);

} // namespace

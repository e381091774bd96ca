// The phase-vocoder engines alone: mono, 48 kHz, 128-sample blocks, flush to
// zero, on the guitar signal. The counter "rtf" is the real-time factor; the
// whammy engine's goal is 150 or more.
#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/pitch/PvPitchShiftWhammy.h"
#include "Common/pitch/PvSmoothAttack.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

// Runs each pitch engine through one shared timing loop, so that the results differ only by engine
// and setting. A benchmark names its engine type and passes a small function that sets the one
// parameter under test. The loop builds the engine, warms it up on looping guitar, then times the
// copy and process of one block per iteration.
constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// Engine has to be named by the caller, because a lambda does not let the compiler deduce it
// through std::function.
template <class Engine>
void timeEngine(benchmark::State& state, const std::function<void(Engine&)>& setUp)
{
    platform::ScopedFlushToZero ftz;
    Engine engine;
    engine.setSampleRate(kRate);
    engine.reset();
    // The setting comes after the rate and the reset, and this one indirect call stays outside the
    // timed loop.
    setUp(engine);
    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source(static_cast<size_t>(length));
    GuitarSignal(kRate, 1).fill(source.data(), length);
    std::vector<float> in(kBlock), out(kBlock);
    int position = 0;
    auto block = [&] {
        std::copy_n(source.begin() + position, kBlock, in.begin());
        engine.process(in.data(), out.data(), kBlock);
        position = (position + kBlock) % length;
    };
    // Past the glide to the target.
    for (int i = 0; i < 400; ++i)
        block();
    // The 400 blocks before this are 51200 samples, about 1.07 s of audio; the timed blocks carry
    // on from that position.
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void WhammyShifter(benchmark::State& state)
{
    // Seven semitones up is a frequency ratio of 2^(7/12), about 1.498.
    timeEngine<PvPitchShiftWhammy>(state, [](PvPitchShiftWhammy& e) { e.setSemitone(7.0f); });
}
BENCHMARK(WhammyShifter);

void WhammyHarmonizerMaster(benchmark::State& state)
{
    timeEngine<PvPitchShiftWhammy>(state, [](PvPitchShiftWhammy& e) { e.setHarmonizer(4, 0, 3, 0, 0.2f); });
}
BENCHMARK(WhammyHarmonizerMaster);

void ShiftDownOctave(benchmark::State& state)
{
    // Twelve semitones down halves the frequency.
    timeEngine<PvPitchShiftDn>(state, [](PvPitchShiftDn& e) { e.setSemitone(-12.0f); });
}
BENCHMARK(ShiftDownOctave);

void ShiftUpOctave(benchmark::State& state)
{
    timeEngine<PvPitchShiftUp>(state, [](PvPitchShiftUp& e) { e.setSemitone(12.0f); });
}
BENCHMARK(ShiftUpOctave);

void SmoothAttack(benchmark::State& state)
{
    timeEngine<PvSmoothAttack>(state, [](PvSmoothAttack& e) { e.setAttack(0.4f); });
}
BENCHMARK(SmoothAttack);

} // namespace

// The cabinet at its heaviest: both microphones heard and the room
// microphone on, on a cabinet with its own room response and per-microphone
// placement filters. Stereo, 48 kHz, 128-sample blocks; "rtf" is the
// real-time factor (the goal is at least 150).
#include "Cab/HDEngineCab.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void cabinetBothMicrophonesAndRoom(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    constexpr float kRate = 48000.0f;
    constexpr int kBlock = 128;
    HDEngineCab cab;
    cab.setSampleRate(kRate);
    cab.fxOnSampleRateChanged();
    cab.setParameter(HDEngineCab::kCabinet, static_cast<float>(state.range(0) - 1) / 1000.0f);
    cab.setParameter(HDEngineCab::kMic2Mute, 0.0f);
    cab.setParameter(HDEngineCab::kMic1Position, static_cast<float>(state.range(1)) / 100.0f);
    cab.setParameter(HDEngineCab::kMic2Position, static_cast<float>(state.range(1)) / 100.0f);
    cab.setParameter(HDEngineCab::kMic2Pan, 0.8f);
    cab.powerOn(true);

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
        cab.process(p);
        position = (position + kBlock) % length;
    };
    for (int i = 0; i < 400; ++i)
        block(); // past the power fade and the glides
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: cabinet row, microphone position in percent. Row 11 has its own
// room response; position 25 hears the cap and center placements, 75 the
// center and far ones.
BENCHMARK(cabinetBothMicrophonesAndRoom)->ArgNames({"row", "position"})->Args({11, 0})->Args({11, 25})->Args({11, 75});

} // namespace

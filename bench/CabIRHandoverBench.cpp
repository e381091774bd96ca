// How long the cabinet engine holds a user impulse response handover: the
// cabinet block hands the samples over under its wrapper's lock, so this is
// the longest the audio thread can wait for one IR load. The IR is the
// longest the loader reads (2048 samples at 44.1 kHz, at the file's rate).
#include "Lib/MultiChannelFx.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void CabIRHandover(benchmark::State& state)
{
    const auto fileRate = static_cast<float>(state.range(0));
    const int length = static_cast<int>(fileRate * 2048.0 / 44100.0);
    std::vector<float> ir(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        ir[static_cast<size_t>(i)] = (i % 7 == 0 ? 0.5f : -0.1f) / static_cast<float>(1 + i / 64);
    DravikLib::MultiChannelFx cab("DorvelCab");
    cab.setChannels(2);
    cab.setSampleRate(48000.0f);
    cab.setParameter(20, 1.0f);
    cab.setParameter(22, fileRate);
    cab.setParameter(23, 0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(cab.setBinaryData(0, ir.data(), length * 4));
}

} // namespace

BENCHMARK(CabIRHandover)->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// A user impulse response's hand-over to the cabinet engine, in its two
// halves: the stage (read, resampled to the host rate, built into filters)
// runs before the wrapper's lock, the install (pointer swaps) under it, so
// the install is the longest the audio thread can wait for one IR load. The
// IR is the longest the loader reads (2048 samples at 44.1 kHz, at the
// file's rate).
#include "Lib/MultiChannelFx.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

std::vector<float> response(float fileRate)
{
    const int length = static_cast<int>(fileRate * 2048.0 / 44100.0);
    std::vector<float> ir(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        ir[static_cast<size_t>(i)] = (i % 7 == 0 ? 0.5f : -0.1f) / static_cast<float>(1 + i / 64);
    return ir;
}

std::unique_ptr<DravikLib::MultiChannelFx> cabinet(float fileRate)
{
    auto cab = std::make_unique<DravikLib::MultiChannelFx>("DorvelCab");
    cab->setChannels(2);
    cab->prepare(48000.0f, DravikLib::kDefaultMaxBlockSize);
    cab->setParameter(20, 1.0f);
    cab->setParameter(22, fileRate);
    cab->setParameter(23, 0.0f);
    return cab;
}

void CabIRStage(benchmark::State& state)
{
    const auto fileRate = static_cast<float>(state.range(0));
    const std::vector<float> ir = response(fileRate);
    auto cab = cabinet(fileRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(cab->stageBinaryData(0, ir.data(), static_cast<int>(ir.size() * 4)));
}

void CabIRInstall(benchmark::State& state)
{
    const auto fileRate = static_cast<float>(state.range(0));
    const std::vector<float> ir = response(fileRate);
    auto cab = cabinet(fileRate);
    auto staged = cab->stageBinaryData(0, ir.data(), static_cast<int>(ir.size() * 4));
    // Each install swaps the staged responses with the playing ones, so the
    // next one swaps them back.
    for (auto _ : state)
        benchmark::DoNotOptimize(cab->installStaged(staged));
}

} // namespace

BENCHMARK(CabIRStage)->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CabIRInstall)->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

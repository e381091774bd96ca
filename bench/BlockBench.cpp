// Costs of the shared filter blocks per 128-sample block at 48 kHz.
#include "Common/FiltBiquad.h"
#include "Common/FiltOnePole.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<float> guitarBlock(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(48000.0f).fill(v.data(), n);
    return v;
}

void BiquadScalar(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    LibCommon::sampleRate = 48000.0f;
    FiltBiquad f;
    f.setPK(6.0f, 800.0f, 0.7f);
    auto in = guitarBlock(128);
    std::vector<float> out(128);
    for (auto _ : state) {
        f.process(in.data(), out.data(), 128);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BiquadScalar);

void BiquadVector(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    LibCommon::sampleRate = 48000.0f;
    FiltBiquad f;
    f.setPK(6.0f, 800.0f, 0.7f);
    auto in = guitarBlock(128);
    std::vector<float> out(128);
    for (auto _ : state) {
        f.vDSP_process(in.data(), out.data(), 128);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BiquadVector);

} // namespace

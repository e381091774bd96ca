// Costs of the shared filter blocks per 128-sample block at 48 kHz.
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSeries.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

std::vector<float> guitarBlock(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(kRate).fill(v.data(), n);
    return v;
}

void BiquadScalar(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    FiltBiquad f;
    f.setPK(6.0f, 800.0f, 0.7f, kRate);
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
    FiltBiquad f;
    f.setPK(6.0f, 800.0f, 0.7f, kRate);
    auto in = guitarBlock(128);
    std::vector<float> out(128);
    for (auto _ : state) {
        f.vDSP_process(in.data(), out.data(), 128);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BiquadVector);

// Eight filters run as one series over the block: the argument picks biquads
// of the vector path only (0), or one-poles and scalar-path biquads among
// them (1), which step their lanes through every kind's arithmetic.
void Series(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    std::array<FiltBiquad, 9> biquads;
    FiltOnePole low, high;
    for (size_t k = 0; k < biquads.size(); ++k)
        biquads[k].setPK(3.0f, 200.0f * static_cast<float>(k + 1), 0.7f, kRate);
    biquads[0].setLS(-6.0f, 25.0f, 4.0f, kRate); // below the vector threshold: the scalar path
    low.setLPF(6000.0f, kRate);
    high.setHPF(30.0f, kRate);
    const bool mixed = state.range(0) != 0;
    const int n = static_cast<int>(state.range(1));
    auto in = guitarBlock(n);
    std::vector<float> out(static_cast<size_t>(n));
    for (auto _ : state) {
        FilterSeries series;
        if (mixed) {
            series.addHighPass(high);
            series.add(biquads[0]);
            series.addLowPass(low);
        }
        for (size_t k = mixed ? 4 : 1; k < biquads.size(); ++k)
            series.add(biquads[k]);
        series.process(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Series)->Args({0, 128})->Args({1, 128})->Args({0, 512})->Args({1, 512});

// Two channels' series of vector-path biquads run as a pair over blocks of
// 128: the argument is the number of filters in each.
void SeriesPair(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    std::array<std::array<FiltBiquad, 8>, 2> biquads;
    for (auto& side : biquads)
        for (size_t k = 0; k < side.size(); ++k)
            side[k].setPK(3.0f, 300.0f * static_cast<float>(k + 1), 0.7f, kRate);
    const auto count = static_cast<size_t>(state.range(0));
    constexpr int n = 128;
    auto inA = guitarBlock(n), inB = guitarBlock(n);
    std::reverse(inB.begin(), inB.end());
    std::vector<float> outA(n), outB(n);
    for (auto _ : state) {
        FilterSeries a, b;
        for (size_t k = 0; k < count; ++k) {
            a.add(biquads[0][k]);
            b.add(biquads[1][k]);
        }
        FilterSeries::processPair(a, inA.data(), outA.data(), b, inB.data(), outB.data(), n);
        benchmark::DoNotOptimize(outA.data());
        benchmark::DoNotOptimize(outB.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(SeriesPair)->Arg(1)->Arg(4)->Arg(5);

} // namespace

// One 8x oversampled pass (hold, anti-alias filter, filter, keep every 8th)
// per host sample, in the direct form and in the polyphase form, at each
// table rate. 128-sample host blocks; "per_host_sample" is the time of one.
#include "Common/resamplers/AudioUpDn.h"
#include "Common/filters/FiltAliasing.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures the same up-filter-down round trip in two ways over one shared rig. A Pass holds the
// two filters, the resampler and the buffers for one rate, built before timing starts. Each timed
// iteration feeds the same 128 input samples again, and both variants end in the same report, so
// their counters compare directly.
constexpr unsigned kBlock = 128;
constexpr unsigned kFactor = 8;

struct Pass {
    explicit Pass(float rate)
    {
        // The rate is a global, not an argument of the filters, so it is set ahead of their
        // set-up. It keeps this value after the Pass is gone.
        LibCommon::sampleRate = rate;
        up.setUpSampleFactor(kFactor);
        down.setUpSampleFactor(kFactor);
        GuitarSignal(rate).fill(in.data(), kBlock);
    }
    FiltAliasing up, down;
    AudioUpDn updn;
    std::vector<float> in = std::vector<float>(kBlock);
    std::vector<float> work = std::vector<float>(kBlock * kFactor);
    std::vector<float> out = std::vector<float>(kBlock);
};

void report(benchmark::State& state, const Pass& p)
{
    state.SetItemsProcessed(state.iterations() * kBlock);
    // The inverted rate gives seconds per sample: an iteration of 1.28 microseconds over 128
    // samples reads as 10 ns.
    state.counters["per_host_sample"] = benchmark::Counter(
        static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["taps"] = p.up.length;
}

void OversampledPassDirect(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    Pass p(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        p.updn.upSample(p.in.data(), p.work.data(), kFactor, kBlock);
        // Both filters work in place on the oversampled block, so their count is 128 * 8 = 1024,
        // not the host's 128.
        p.up.vDSP_firProcess(p.work.data(), p.work.data(), kBlock * kFactor);
        p.down.vDSP_firProcess(p.work.data(), p.work.data(), kBlock * kFactor);
        p.updn.dnSample(p.work.data(), p.out.data(), kFactor, kBlock);
        benchmark::DoNotOptimize(p.out.data());
    }
    report(state, p);
}

void OversampledPassPolyphase(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    Pass p(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        // Here the counts are host samples; work still has to hold all 1024 oversampled ones
        // between the two calls.
        p.up.upSampleProcess(p.in.data(), p.work.data(), kBlock);
        p.down.dnSampleProcess(p.work.data(), p.out.data(), kBlock);
        benchmark::DoNotOptimize(p.out.data());
    }
    report(state, p);
}

BENCHMARK(OversampledPassDirect)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000);
BENCHMARK(OversampledPassPolyphase)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000);

} // namespace

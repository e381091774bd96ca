// The Vantor preamp engine on its own: one channel at 48 kHz, 128-sample
// blocks, every stage oversampled up to 8x. The counter "rtf" is the
// real-time factor per channel; the goal is at least 40.
#include "Vantor/src/preamp/Preamp.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

void VantorPreamp(benchmark::State& state, const char* presetId)
{
    platform::ScopedFlushToZero ftz;
    qv::vantor::Preamp preamp(4096);
    preamp.setSampleRate(kRate);
    preamp.applyPreset(presetId);
    preamp.setGainKnob(0.7f);

    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source(static_cast<size_t>(length));
    GuitarSignal(static_cast<float>(kRate)).fill(source.data(), length);
    std::vector<float> out(kBlock);
    int position = 0;
    for (auto _ : state) {
        preamp.processBlock(source.data() + position, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        position = (position + kBlock) % length;
    }
    state.counters["rtf"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    for (const char* id : {"evh_5150iii", "mesa_dual_rectifier", "soldano_slo_100", "mesa_mark_iv",
                           "orange_rockerverb_100_mkii", "prs_archon_100", "diezel_vh4", "orra", "hk_switch_blade"})
        benchmark::RegisterBenchmark((std::string("VantorPreamp/") + id).c_str(),
                                     [id](benchmark::State& s) { VantorPreamp(s, id); });
    return true;
}();

} // namespace

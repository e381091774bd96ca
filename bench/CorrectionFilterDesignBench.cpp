// The guitar-modelling correction filter designed from scratch, as a change
// of target, pickup or response does off the audio thread: the 2048-tap
// frequency-sampling design, then the minimum-phase check that transforms
// it. The correction is a target response over a default pickup response.
// A full design should stay under 5 ms.
#include "GuitarModeling/FIR2Imp.h"
#include "GuitarModeling/FIRDataCheck.h"
#include "GuitarModeling/GuitarTargetTables.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTaps = 2048;

struct Correction {
    std::vector<float> grid = std::vector<float>(kTaps);
    std::vector<float> magnitude = std::vector<float>(kTaps);
    Correction()
    {
        const float* target = NeckTargetTable[0].response;
        const float* measured = kDefaultFreqResponse_SType_NeckSingle;
        for (int i = 0; i < kTaps; ++i) {
            const auto k = static_cast<size_t>(i);
            grid[k] = static_cast<float>(i) / 2047.0f;
            magnitude[k] = measured[i] <= 0.00001f ? 1.0f : target[i] / measured[i];
        }
    }
};

void CorrectionFilterDesign(benchmark::State& state)
{
    const Correction correction;
    std::vector<float> taps(kTaps);
    for (auto _ : state) {
        FIR2Imp::CreatFIR(kTaps, correction.grid.data(), correction.magnitude.data(), kTaps, taps.data());
        FIRDataCheck check;
        check.setBinaryData(0, taps.data(), kTaps * static_cast<int>(sizeof(float)));
        check.getBinaryData(0, taps.data(), kTaps * static_cast<int>(sizeof(float)));
        benchmark::DoNotOptimize(taps.data());
    }
}
BENCHMARK(CorrectionFilterDesign)->Unit(benchmark::kMillisecond);

void CorrectionFilterLinearPhaseDesign(benchmark::State& state)
{
    const Correction correction;
    std::vector<float> taps(kTaps);
    for (auto _ : state) {
        FIR2Imp::CreatFIR(kTaps, correction.grid.data(), correction.magnitude.data(), kTaps, taps.data());
        benchmark::DoNotOptimize(taps.data());
    }
}
BENCHMARK(CorrectionFilterLinearPhaseDesign)->Unit(benchmark::kMillisecond);

void CorrectionFilterMinimumPhaseCheck(benchmark::State& state)
{
    const Correction correction;
    std::vector<float> linear(kTaps);
    FIR2Imp::CreatFIR(kTaps, correction.grid.data(), correction.magnitude.data(), kTaps, linear.data());
    FIRDataCheck check;
    for (auto _ : state) {
        benchmark::DoNotOptimize(check.MinimumPhaseCheck(linear.data(), kTaps));
    }
}
BENCHMARK(CorrectionFilterMinimumPhaseCheck)->Unit(benchmark::kMillisecond);

} // namespace

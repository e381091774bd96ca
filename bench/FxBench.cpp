// Times every registered effect: stereo, 48 kHz, 128-sample blocks, flush to
// zero. The counter "rtf" is the real-time factor (seconds of audio per
// second of CPU). Goal for the drive effects (src/fxlib/Distortion): 100 on
// AVX2. Goals for the synths (src/fxlib/Synth) on AVX2: "MetalSynth" 50,
// "GuitarSynth" 100. Network reverbs at their defaults, on AVX2: "DigitalReverb" 300,
// "ReverbProRack" 150, "Nebula" 100, "OverDrivenResonance" 60; "DualSpring" 150;
// "AmbientReverb" 50 at its default "Shimmer" (150 at "Plate", ReverbBench).
// Compressors (src/fxlib/Compressor) on AVX2: "Compressor", "BlueComp",
// "RedComp", "BassComp", "CompRack", "BBEOpticalComp", "KeeleyComp" 400;
// "ThreeBandComp", "AdvComp", "Squasher", "LA2A" 300.
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "platform/VectorDispatch.h"
#include "StereoGuitarLoop.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void runEffect(benchmark::State& state, const std::string& key)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx(key);
    fx.setChannels(2);
    fx.prepare(kRate, DravikLib::kDefaultMaxBlockSize);
    fx.powerOn(true);

    timeOnGuitarLoop(state, fx, kRate, kBlock);
}

} // namespace

int main(int argc, char** argv)
{
    // Registered here, not from a static initialiser: the registry is itself
    // a static object of another unit.
    for (const auto& key : DravikLib::GetFxIds())
        benchmark::RegisterBenchmark(("Fx/" + key).c_str(), [key](benchmark::State& s) { runEffect(s, key); });
    // The instruction set the kernels ran with heads the table (and the JSON).
    benchmark::AddCustomContext("isa", platform::dispatchSummary());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

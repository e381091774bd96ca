// "Amp.Poweramp" per power-tube type: stereo, 48 kHz, 128-sample blocks. The
// per-effect table times the default type only; the speed goal holds for
// every type. The counter "rtf" is the real-time factor.
#include "Amp/tarnOnePowerampTables.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "StereoGuitarLoop.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void PowerampType(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("Amp.Poweramp");
    fx.setChannels(2);
    fx.prepare(kRate, DravikLib::kDefaultMaxBlockSize);
    fx.setParameter(1, static_cast<float>(state.range(0)) / 1000.0f);
    fx.powerOn(true);

    timeOnGuitarLoop(state, fx, kRate, kBlock);
    // The type names are plain ASCII.
    const std::wstring name = kPowerTubeTypes[static_cast<size_t>(state.range(0))].name;
    state.SetLabel(std::string(name.begin(), name.end()));
}
BENCHMARK(PowerampType)->DenseRange(0, kNumPowerTubeTypes - 1)->MinTime(0.1);

} // namespace

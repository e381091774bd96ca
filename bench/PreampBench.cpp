// "Amp.Preamp" per tube-stage type: stereo, 48 kHz, 128-sample blocks, as
// the per-effect table runs it. The default type is the cheapest classic row;
// type 81 is the heaviest, eight-times oversampled with three stages, noise
// expanders on two of them, the sub band and six multiband post filters.
// Goals: the heaviest at least 30 times faster than real time, the default at
// least 60 times ("rtf").
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "StereoGuitarLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void preampType(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx("Amp.Preamp");
    fx.setChannels(2);
    fx.prepare(kRate, DravikLib::kDefaultMaxBlockSize);
    fx.setParameter(1, static_cast<float>(state.range(0)) / 1000.0f);
    fx.powerOn(true);

    timeOnGuitarLoop(state, fx, kRate, kBlock);
}

BENCHMARK(preampType)->Name("Preamp/type")->Arg(0)->Arg(81);

} // namespace

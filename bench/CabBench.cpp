// The cabinet at its heaviest: both microphones heard and the room
// microphone on, on a cabinet with its own room response and per-microphone
// placement filters. Stereo, 48 kHz, 128-sample blocks; "rtf" is the
// real-time factor (the goal: at least 180 with AVX2, 200 with AVX-512, 90 on
// the baseline).
#include "Cab/HDEngineCab.h"
#include "platform/ScopedFlushToZero.h"
#include "StereoGuitarLoop.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void cabinetBothMicrophonesAndRoom(benchmark::State& state)
{
    platform::ScopedFlushToZero ftz;
    constexpr float kRate = 48000.0f;
    constexpr int kBlock = 128;
    HDEngineCab cab;
    cab.prepare(kRate, cab.maxBlockSize());
    cab.setParameter(HDEngineCab::kCabinet, static_cast<float>(state.range(0) - 1) / 1000.0f);
    cab.setParameter(HDEngineCab::kMic2Mute, 0.0f);
    cab.setParameter(HDEngineCab::kMic1Position, static_cast<float>(state.range(1)) / 100.0f);
    cab.setParameter(HDEngineCab::kMic2Position, static_cast<float>(state.range(1)) / 100.0f);
    cab.setParameter(HDEngineCab::kMic2Pan, 0.8f);
    cab.powerOn(true);

    timeOnGuitarLoop(state, cab, kRate, kBlock, 400);
}

// Arguments: cabinet row, microphone position in percent. Row 11 has its own
// room response; position 25 hears the cap and center placements, 75 the
// center and far ones.
BENCHMARK(cabinetBothMicrophonesAndRoom)->ArgNames({"row", "position"})->Args({11, 0})->Args({11, 25})->Args({11, 75});

} // namespace

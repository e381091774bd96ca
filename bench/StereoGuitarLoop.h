#pragma once

// The benchmarks' input: two seconds of stereo guitar replayed in a loop in
// fixed blocks, so producing the signal costs nothing while an effect is timed.
// Blocks carry four channel slots, for the effects that join or split the two
// paths of a dual-path section (path A channels 0 and 1, then path B's, which
// carries the same guitar); stereo effects read the first two.

#include "Common/IFxCommon.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class StereoGuitarLoop {
public:
    StereoGuitarLoop(float rate, int blockSize)
        : block_(blockSize), length_(static_cast<int>(rate) * 2 / blockSize * blockSize)
    {
        for (int c = 0; c < 2; ++c) {
            source_[c].resize(static_cast<size_t>(length_));
            GuitarSignal(rate, c == 0 ? 1u : 7u).fill(source_[c].data(), length_);
        }
        for (int c = 0; c < kSlots; ++c) {
            in_[c].resize(static_cast<size_t>(blockSize));
            out_[c].resize(static_cast<size_t>(blockSize));
            ins_[c] = in_[c].data();
            outs_[c] = out_[c].data();
        }
    }

    // Copies the next block of guitar into the inputs and runs fx on it.
    void block(DravikLib::IFxCommon& fx)
    {
        for (int c = 0; c < kSlots; ++c)
            std::copy_n(source_[c % 2].begin() + position_, block_, in_[c].begin());
        DravikLib::IFxCommon::ProcessParam p{2, block_, ins_, outs_, ins_};
        fx.process(p);
        position_ = (position_ + block_) % length_;
    }

    const float* output(int channel) const { return out_[channel].data(); }

private:
    static constexpr int kSlots = 4;
    int block_;
    int length_;
    int position_ = 0;
    std::vector<float> source_[2], in_[kSlots], out_[kSlots];
    float* ins_[kSlots] = {};
    float* outs_[kSlots] = {};
};

// Times fx on a guitar loop, one block per iteration, after warmUpBlocks
// blocks that carry it past the power fade and any start-up glide. The
// counter "rtf" is the real-time factor (seconds of audio per second of CPU).
inline void timeOnGuitarLoop(benchmark::State& state, DravikLib::IFxCommon& fx, float rate, int blockSize,
                             int warmUpBlocks = 200)
{
    StereoGuitarLoop loop(rate, blockSize);
    for (int i = 0; i < warmUpBlocks; ++i)
        loop.block(fx);
    for (auto _ : state) {
        loop.block(fx);
        benchmark::DoNotOptimize(loop.output(0));
        benchmark::DoNotOptimize(loop.output(1));
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(blockSize) / static_cast<double>(rate),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// Times the registry's effect key, stereo at rate, with the given parameter
// settings applied before it is switched on.
inline void timeKeyOnGuitarLoop(benchmark::State& state, const std::string& key,
                                const std::vector<std::pair<int, float>>& settings, float rate, int blockSize)
{
    DravikLib::initFactories();
    if (DravikLib::factories.count(key) == 0) {
        state.SkipWithError(("not registered: " + key).c_str());
        return;
    }
    platform::ScopedFlushToZero ftz;
    DravikLib::MultiChannelFx fx(key);
    fx.setChannels(2);
    fx.prepare(rate, DravikLib::kDefaultMaxBlockSize);
    for (const auto& [index, value] : settings)
        fx.setParameter(index, value);
    fx.powerOn(true);
    timeOnGuitarLoop(state, fx, rate, blockSize);
}

// The processor tree's own cost: the classic amp's effects as effect
// wrappers in one serial group, against the same effects called directly
// (stereo, 48 kHz, 128-sample blocks, flush to zero). The counter "rtf" is
// the real-time factor; the tree should cost at most 3% over the direct run.
// Also a dual path whose two paths each hold a classic amp, mixed again.
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// Replays a guitar signal without end, so Direct and the tree runs hear the same samples. The
// length is a whole number of blocks (48000 * 2 / 128 * 128 = 96000 samples, 750 blocks), so the
// position lands exactly on the end and wraps to zero, and a block never reads past the buffer.
struct GuitarLoop {
    GuitarLoop() : source(static_cast<size_t>(length))
    {
        GuitarSignal(kRate, 1).fill(source.data(), length);
    }
    // The pointer leads into the shared source, with kBlock samples valid behind it; callers copy
    // them out because processing must not alter the loop.
    const float* next()
    {
        const float* block = source.data() + position;
        position = (position + kBlock) % length;
        return block;
    }
    // Must stay declared before the source: members are initialised in declaration order, and the
    // constructor sizes the source from it.
    int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source;
    int position = 0;
};

void setRtf(benchmark::State& state)
{
    // The library multiplies the value by the iteration count and divides by the elapsed time. One
    // block holds 128 / 48000 s, about 2.67 ms, so a block worked off in 26.7 µs reads as 100.
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The reference for Tree: same keys, signal and block size, but no wrappers or group. If this
// reads 60, a tree costing 3% more reads about 58.2.
void Direct(benchmark::State& state)
{
    if (!amps::missingKeys(amps::kClassicKeys).empty()) {
        state.SkipWithError("classic amp not registered");
        return;
    }
    platform::ScopedFlushToZero ftz;
    amps::AmpChain chain(amps::kClassicKeys, kRate, kBlock);
    // Prepared for the same maximum block as the tree's effects.
    for (const auto& key : amps::kClassicKeys) {
        chain.stage(key).prepare(kRate, kBlock);
    }
    chain.switchOn(4096);
    GuitarLoop loop;
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        const float* block = loop.next();
        // The chain works in place, so both channels are refilled from the loop before every
        // block; the tree's runBlock makes the same two copies, which keeps the comparison even.
        std::copy_n(block, kBlock, left.begin());
        std::copy_n(block, kBlock, right.begin());
        chain.process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setRtf(state);
}

// Appends the classic amp's effects, switched on, to the group.
void addClassicAmp(qv::audioprocessor::SerialAudioProcessorGroup& group, std::vector<std::unique_ptr<FxDescriptor>>& descriptors)
{
    for (const auto& key : amps::kClassicKeys) {
        // The key is widened character by character, which suits plain ASCII keys. The descriptors
        // stay in the caller's vector, and being held by pointer they don't move when it grows.
        descriptors.push_back(std::make_unique<FxDescriptor>(std::wstring(key.begin(), key.end())));
        std::unique_ptr<CFx> fx = descriptors.back()->createFx();
        fx->Activate(false);
        group.PushBack(fx.release());
    }
    group.Activate();
}

qv::audioprocessor::SystemParam benchSettings()
{
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = static_cast<int>(kRate);
    settings.maxBlockSize = kBlock;
    return settings;
}

// Times the root on the guitar loop after a settling second.
void timeRoot(benchmark::State& state, qv::audioprocessor::AudioProcessor& root)
{
    AutoBuffer in[2], out[2], side[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(kBlock);
        out[c].resizeTo(kBlock);
        side[c].resizeTo(kBlock);
    }
    GuitarLoop loop;
    auto runBlock = [&] {
        const float* block = loop.next();
        std::copy_n(block, kBlock, in[0].data);
        std::copy_n(block, kBlock, in[1].data);
        qv::audioprocessor::ProcessParam p{2, 2, in, out, side};
        root.Process(&p);
    };
    // 4096 / 128 = 32 blocks run untimed, the same sample count Direct passes to switchOn.
    for (int i = 0; i < 4096 / kBlock; ++i)
        runBlock();
    for (auto _ : state) {
        runBlock();
        benchmark::DoNotOptimize(out[0].data);
        benchmark::DoNotOptimize(out[1].data);
    }
    setRtf(state);
}

void DualPath(benchmark::State& state)
{
    const std::vector<std::string> routing = {"Splitter", "MixerTrueStereo"};
    if (!amps::missingKeys(amps::kClassicKeys).empty() || !amps::missingKeys(routing).empty()) {
        state.SkipWithError("classic amp or dual-path routing not registered");
        return;
    }
    platform::ScopedFlushToZero ftz;
    // Set before the first effect is created, as in Tree.
    LibCommon::sampleRate = kRate;
    // Declared ahead of the root so that it is destroyed after it: the descriptors outlive the
    // tree built from them.
    std::vector<std::unique_ptr<FxDescriptor>> descriptors;
    qv::audioprocessor::SerialAudioProcessorGroup root;
    root.setOwnsElements(true);
    qv::audioprocessor::applySystemParam(benchSettings(), root);
    auto* splitter = new qv::Splitter;
    splitter->Activate();
    // Each path gets its own set of effects, so a block costs two amplifiers plus the routing; the
    // result is not comparable one to one with Direct.
    for (int path = 0; path < 2; ++path) {
        auto* chain = new qv::audioprocessor::SerialAudioProcessorGroup;
        addClassicAmp(*chain, descriptors);
        splitter->PushBack(chain);
    }
    // Splitter and mixer refer to each other: the mixer takes the splitter when constructed, and
    // the splitter learns of the mixer through setMixer once it exists.
    auto* mixer = new qv::Mixer(splitter);
    // Stays empty, so nothing beyond the mixing itself is timed behind the two paths.
    auto* after = new qv::audioprocessor::SerialAudioProcessorGroup;
    after->Activate();
    mixer->PushBack(after);
    mixer->Activate();
    splitter->setMixer(mixer);
    // The order matters in a serial group: the splitter has to run before the mixer that joins its
    // paths.
    root.PushBack(splitter);
    root.PushBack(mixer);
    root.Activate();
    timeRoot(state, root);
}

void Tree(benchmark::State& state)
{
    if (!amps::missingKeys(amps::kClassicKeys).empty()) {
        state.SkipWithError("classic amp not registered");
        return;
    }
    platform::ScopedFlushToZero ftz;
    LibCommon::sampleRate = kRate;
    std::vector<std::unique_ptr<FxDescriptor>> descriptors;
    qv::audioprocessor::SerialAudioProcessorGroup group;
    group.setOwnsElements(true);
    qv::audioprocessor::applySystemParam(benchSettings(), group);
    addClassicAmp(group, descriptors);
    timeRoot(state, group);
}

BENCHMARK(Direct)->Name("EngineTree/classic/direct");
BENCHMARK(Tree)->Name("EngineTree/classic/serial-group");
BENCHMARK(DualPath)->Name("EngineTree/classic/dual-path");

} // namespace

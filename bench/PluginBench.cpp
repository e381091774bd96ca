// The plug-in's block callback against the engine it drives: the same
// processor (default preset, and the classic demo preset, stereo, 48 kHz,
// 128-sample blocks) timed once through processBlock, as a host calls it,
// and once through its engine's Process alone. The difference is what the callback adds (channel copies,
// the input mix, the tempo try-lock, the output sum); goal: within 10%.
// The counter "rtf" is the real-time factor. The processor's folders live in
// a temporary home made for this binary.
#include "support/GuitarSignal.h"
#include "support/ProductEngineRig.h"

#include "core/Processor/QvAudioProcessor.h"

#include "platform/ScopedFlushToZero.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

const bool temporaryHome = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
    if (const char* made = ::mkdtemp(pattern.data())) {
        ::setenv("HOME", made, 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"})
            ::unsetenv(name);
    }
    return true;
}();

void PluginProcess(benchmark::State& state, bool engineAlone, const char* preset)
{
    rig::useSourceAmpCatalogue();
    QvAudioProcessor processor;
    if (preset != nullptr) {
        std::ifstream in(rig::sourcePath(preset));
        std::stringstream text;
        text << in.rdbuf();
        if (!processor.liveSigPathModel().loadPresetFromString(text.str())) {
            state.SkipWithError("demo preset not loaded");
            return;
        }
    }
    processor.setPlayConfigDetails(2, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    const int length = static_cast<int>(kRate) * 2 / kBlock * kBlock;
    std::vector<float> source(static_cast<std::size_t>(length));
    GuitarSignal(static_cast<float>(kRate), 1).fill(source.data(), length);

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    std::array<AutoBuffer, 2> in, out;
    for (int c = 0; c < 2; ++c) {
        in[static_cast<std::size_t>(c)].resizeTo(kBlock);
        out[static_cast<std::size_t>(c)].resizeTo(kBlock);
    }
    qv::audioprocessor::ProcessParam block{2, 2, in.data(), out.data(), nullptr};
    int position = 0;
    const auto runBlock = [&] {
        if (engineAlone) {
            platform::ScopedFlushToZero ftz;
            std::copy_n(source.begin() + position, kBlock, in[0].data);
            std::copy_n(source.begin() + position, kBlock, in[1].data);
            processor.engine()->Process(&block);
        } else {
            buffer.copyFrom(0, 0, source.data() + position, kBlock);
            buffer.copyFrom(1, 0, source.data() + position, kBlock);
            processor.processBlock(buffer, midi);
        }
        position = (position + kBlock) % length;
    };
    for (int i = 0; i < static_cast<int>(kRate) / kBlock; ++i)
        runBlock();
    for (auto _ : state) {
        runBlock();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::DoNotOptimize(out[0].data);
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(PluginProcess, plugin, false, nullptr)->Name("Plugin/processBlock/default-preset");
BENCHMARK_CAPTURE(PluginProcess, engine, true, nullptr)->Name("Plugin/engineAlone/default-preset");
BENCHMARK_CAPTURE(PluginProcess, pluginClassic, false, "bench/presets/classic-spring.json")
    ->Name("Plugin/processBlock/classic-preset");
BENCHMARK_CAPTURE(PluginProcess, engineClassic, true, "bench/presets/classic-spring.json")
    ->Name("Plugin/engineAlone/classic-preset");

} // namespace

// A preset's midi.json read as the preset load and the page's
// "LoadMidiSetting" read it, applied to a small real dual-path chain
// (an amp and effects on both paths, the splitter and the mixer) cleared first. The
// map must never throw, and what the chain then writes must read back into
// a cleared chain as exactly the same map. Seeds: fuzz/corpus/preset_midi_map.
#include "EngineTestSupport.h"
#include "TestSigPathDelegate.h"

#include "core/JsonFile.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

class QuietSink final : public qv::engine::LogSink {
public:
    void write(qv::engine::LogLevel, std::string_view, std::string_view, int, std::string_view) override {}
};

const char* kChain = R"({"name": "Mapped", "sigPath": [
    {"dspId": "Test.Pass", "id": "pass", "active": true},
    {"dspId": "Splitter", "param": [{"id": 0, "value": 0}],
     "sigPath": [{"type": "dualPath", "sigPaths": [
        {"index": 0, "Fx": [{"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true},
                            {"dspId": "Test.Gain", "id": "gain", "active": true}]},
        {"index": 1, "Fx": [{"dspId": "Test.Gain", "id": "gain-b", "active": false}]}]}]},
    {"dspId": "Mixer", "channels": [{"index": 0, "gain": 0.76, "pan": 0.5}, {"index": 1, "gain": 0.76, "pan": 0.5}]}]})";

qv::LiveSigPathImpl& chain()
{
    static QuietSink quiet;
    static qv::LiveSigPathImpl* shared = [] {
        qv::engine::setLogSink(&quiet);
        auto* path = new qv::LiveSigPathImpl(std::make_unique<enginetest::TestPresetHelper>(),
                                             std::make_unique<enginetest::TestFxSerializer>());
        path->initProcessorAndTopology();
        Json::Value preset;
        float bpm = 0.0f;
        if (!json::readJsonString(kChain, preset) || !path->loadPresetFromJson(preset, bpm))
            std::abort();
        return path;
    }();
    return *shared;
}

// Every member without controllers or slots, the splitter and mixer too.
void clearAll(qv::LiveSigPathImpl& path)
{
    qv::sigpath::SigpathOperator::ForAllSigpath(&path, [](CFx* fx) {
        if (auto* midi = dynamic_cast<ICFxMidi*>(fx))
            midi->clearAllMappings();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::Value map;
    if (!json::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), map))
        return 0;
    qv::LiveSigPathImpl& path = chain();
    clearAll(path);
    try {
        path.deserializeMidiData(map);
    } catch (...) {
        std::fprintf(stderr, "reading the map threw\n");
        std::abort();
    }
    const Json::Value written = path.serializeMidiData();
    if (!written.isNull() && !written.isArray())
        std::abort();
    clearAll(path);
    path.deserializeMidiData(written);
    if (const Json::Value again = path.serializeMidiData(); again != written) {
        std::fprintf(stderr, "written:\n%s\nread back:\n%s\n", written.toStyledString().c_str(),
                     again.toStyledString().c_str());
        std::abort();
    }
    return 0;
}

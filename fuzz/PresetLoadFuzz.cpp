// Fuzzes what a preset file drives in the live signal path: the preset load
// (chain, "bpm", "scenes") over a playing dual-path chain, then a block of
// audio through whatever chain is in place, the scene slots tidied, merged, combined and applied as the
// models do when switching scenes, and the document read as an effect MIDI
// map. The load and the MIDI map must never throw, and a refused preset
// must leave the tempo unwritten. Scene data of the wrong JSON types makes
// the JSON library throw to the caller, as documented; any other exception
// is a fault. Seeds: fuzz/corpus/preset_load.
#include "EngineTestSupport.h"
#include "TestSigPathDelegate.h"

#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

class QuietSink final : public qv::engine::LogSink {
public:
    void write(qv::engine::LogLevel, std::string_view, std::string_view, int, std::string_view) override {}
};

void quiet()
{
    static QuietSink sink;
    static const bool once = (qv::engine::setLogSink(&sink), true);
    (void)once;
}

// What plays before the fuzzed document arrives: an effect, then a splitter
// whose paths hold the amp and a gain stage, then the mixer.
const char* kPlaying = R"({"name": "Playing", "sigPath": [
    {"dspId": "Test.Pass", "id": "pass", "active": true},
    {"dspId": "Splitter", "param": [{"id": 0, "value": 0}],
     "sigPath": [{"type": "dualPath", "sigPaths": [
        {"index": 0, "Fx": [{"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true}]},
        {"index": 1, "Fx": [{"dspId": "Test.Gain", "id": "gain", "active": true}]}]}]},
    {"dspId": "Mixer", "channels": [{"index": 0, "gain": 0.76, "pan": 0.5}, {"index": 1, "gain": 0.76, "pan": 0.5}]}]})";

void playBlock(qv::LiveSigPathImpl& path)
{
    enginetest::Block block(64);
    block.fill(0.25f, -0.25f);
    auto p = block.param();
    path.Process(&p);
}

void switchScenes(qv::LiveSigPathImpl& path)
{
    path.clearSceneRedundantData();
    const Json::Value base = path.sceneSlots()[qv::LiveSigPathImpl::kBaseSnapshot];
    for (int slot = 0; slot < qv::LiveSigPathImpl::kSceneSlotCount; ++slot) {
        if (path.sceneSlots()[slot].isNull())
            continue;
        path.mergeSceneSlotDiffDataByReferenceBasePreset(base, slot,
                                                         qv::LiveSigPathImpl::extractSlotFxDiffWithUuidMap(path.sceneSlots()[slot]));
        Json::Value combined = base;
        qv::LiveSigPathImpl::combineSceneSlotDataIntoBasePreset(combined["KelmosPreset"], path.sceneSlots()[slot]["KelmosPreset"]);
        path.deserializeSceneSlotDataToSigPath(combined);
        playBlock(path);
    }
    path.clearScene(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quiet();
    Json::Value document;
    if (!json::readJsonString(std::string_view(reinterpret_cast<const char*>(data), size), document))
        return 0;
    qv::LiveSigPathImpl path(std::make_unique<enginetest::TestPresetHelper>(), std::make_unique<enginetest::TestFxSerializer>());
    path.initProcessorAndTopology();
    Json::Value playing;
    float bpm = -1.0f;
    if (!json::readJsonString(kPlaying, playing) || !path.loadPresetFromJson(playing, bpm))
        std::abort();
    playBlock(path);

    bpm = -1.0f;
    bool loaded = false;
    try {
        loaded = path.loadPresetFromJson(document, bpm);
    } catch (...) {
        std::fprintf(stderr, "the preset load threw\n");
        std::abort();
    }
    if (!loaded && bpm != -1.0f) {
        std::fprintf(stderr, "a refused preset wrote the tempo %g\n", static_cast<double>(bpm));
        std::abort();
    }
    playBlock(path);

    try {
        if (loaded)
            switchScenes(path);
    } catch (const Json::Exception&) {
        // Scene data of the wrong JSON types: the caller's to handle.
    }
    path.deserializeMidiData(document);
    const Json::Value map = path.serializeMidiData();
    if (!map.isNull() && !map.isArray())
        std::abort();
    playBlock(path);
    return 0;
}

/*
 * Loads small JSON presets into a live signal path and checks the chain, the scene slots, the
 * mappings and the sound that result. Effects are addressed by group, channel and index; a
 * splitter starts a new group with one channel per path, and the mixer stands in the group after
 * that. Scene tests depend on order: tidying the scene data also takes the base snapshot of the
 * chain, which merging, combining and recording then build on. Tests of loading during playback
 * run a second thread that processes blocks and collects the gains it hears.
 */
#include "EngineTestSupport.h"
#include "TestSigPathDelegate.h"

#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <atomic>
#include <set>
#include <thread>

using namespace enginetest;
using qv::FxIndex;
using qv::LiveSigPathImpl;
using qv::engine::LogLevel;

namespace {

// A parse error fails the test but does not stop it; the message shows the errors and the text.
Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << errors << text;
    return value;
}

// Writes on one line with object keys in sorted order, so expected strings must list their keys
// alphabetically.
std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Without the serializer, effects still load and play but get no entry in the live view. The
// topology has to be set up before a preset is loaded.
std::unique_ptr<LiveSigPathImpl> makePath(bool withSerializer = true)
{
    auto path = std::make_unique<LiveSigPathImpl>(std::make_unique<TestPresetHelper>(),
                                                  withSerializer ? std::make_unique<TestFxSerializer>() : nullptr);
    path->initProcessorAndTopology();
    return path;
}

// An amp and a gain stage; the chain's gain is 2 * gain.
std::string twoEffects(float gain, const std::string& extra = "")
{
    // The extra text goes in front of "sigPath" and so must end with a comma. A second "name" in
    // it overrides "Two", which the refused presets use to be logged as "Bad".
    return R"({"name": "Two", )" + extra + R"("sigPath": [
        {"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true},
        {"dspId": "Test.Gain", "id": "gain", "active": true, "param": [{"id": 0, "value": )"
           + std::to_string(gain) + "}]}]}";
}

// An effect, then a splitter whose paths hold the amp and a gain stage,
// then the mixer.
const char* kDualPath = R"({"name": "Dual", "sigPath": [
    {"dspId": "Test.Pass", "id": "pass", "active": true},
    {"dspId": "Splitter", "param": [{"id": 0, "value": 0}],
     "sigPath": [{"type": "dualPath", "sigPaths": [
        {"index": 0, "Fx": [{"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true}]},
        {"index": 1, "Fx": [{"dspId": "Test.Gain", "id": "gain", "active": false}]}]}]},
    {"dspId": "Mixer", "channels": [{"index": 0, "gain": 0.76, "pan": 0.5}, {"index": 1, "gain": 0.76, "pan": 0.5}]}]})";

bool load(LiveSigPathImpl& path, const std::string& text, float& bpm)
{
    return path.loadPresetFromJson(parse(text), bpm);
}

// Effects are listed by their unique id; members that are not effect decorators, such as the
// splitter and mixer, by name.
std::vector<std::string> rootIds(const LiveSigPathImpl& path)
{
    std::vector<std::string> ids;
    for (auto* member : path.rootChain()->items()) {
        if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(member))
            ids.push_back(deco->uniqueId());
        else
            ids.push_back(member->name());
    }
    return ids;
}

// Gives null for an address without an effect and also for a splitter or mixer, so a test that
// dereferences the result must know what stands there.
CFxMidiDeco* deco(LiveSigPathImpl& path, const FxIndex& at)
{
    return dynamic_cast<CFxMidiDeco*>(path.getFxFromSigPath(at));
}

// Runs the path on a constant input in its own thread and records the gain
// of every block.
class AudioThread {
public:
    explicit AudioThread(LiveSigPathImpl& path)
        : thread_([this, &path] {
              Block block(64);
              while (!stop_.load()) {
                  block.fill(0.5f, 0.5f);
                  auto p = block.param();
                  path.Process(&p);
                  // Only the first sample of the left block is compared with the input of 0.5. As
                  // gains_ is a set, a chain that never changes leaves exactly one value.
                  gains_.insert(block.out[0].data[0] / 0.5f);
                  ++blocks_;
              }
          })
    {
    }
    ~AudioThread() { finish(); }
    // Counts finished blocks from the moment of the call. The first of them may have begun
    // earlier, so waiting for one block does not prove that a whole pass ran after the call.
    void waitForBlocks(int n) const
    {
        const int target = blocks_.load() + n;
        while (blocks_.load() < target)
            std::this_thread::yield();
    }
    // The join must come before gains_ is read, as the set has no lock. A second call, such as the
    // destructor's after a test has called this, finds nothing to join and returns the same set.
    std::set<float> finish()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        return gains_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> blocks_{0};
    std::set<float> gains_; // the audio thread's own until finish()
    // Declared last because the thread starts as soon as this member is constructed, and by then
    // the flag, the counter and the set must exist.
    std::thread thread_;
};

} // namespace

TEST(LiveSigPath, LoadsTempoAndSceneSlotsFromThePreset)
{
    struct Case {
        std::string extra;
        float bpm;
        std::vector<bool> slotsSet;
        int latest;
    };
    // Without "bpm" the tempo is 120, and without a latest slot the number is -1. In the third
    // case the null entry leaves slot 0 empty, the others keep their positions, and the fifth
    // entry is ignored because there are four slots.
    const Case cases[] = {
        {"", 120.0f, {false, false, false, false}, -1},
        {R"("bpm": 90, "scenes": {"slot": [{"slotName": "a"}, {"slotName": "b"}], "latestEditedSceneSlot": 1}, )", 90.0f,
         {true, true, false, false}, 1},
        {R"("scenes": {"slot": [null, {"n": 1}, {"n": 2}, {"n": 3}, {"n": 4}]}, )", 120.0f, {false, true, true, true}, -1},
    };
    for (const Case& c : cases) {
        auto path = makePath();
        float bpm = 0.0f;
        ASSERT_TRUE(load(*path, twoEffects(0.5f, c.extra), bpm)) << c.extra;
        EXPECT_EQ(bpm, c.bpm) << c.extra;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(!path->sceneSlots().at(s).isNull(), c.slotsSet[static_cast<size_t>(s)]) << c.extra << " slot " << s;
        EXPECT_EQ(path->latestEditedSceneSlot(), c.latest) << c.extra;
        EXPECT_EQ(path->sceneSlots().count(LiveSigPathImpl::kBaseSnapshot), 0u) << "the base snapshot is left alone";
        EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"amp", "gain"}));
    }
}

TEST(LiveSigPath, ARefusedPresetKeepsTheOldChainPlaying)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.25f, R"("bpm": 100, "scenes": {"slot": [{"slotName": "kept"}]}, )"), bpm));
    // Declared after the path, so that even an early return joins the thread before the path is
    // destroyed.
    AudioThread audio(*path);
    audio.waitForBlocks(10);

    // Each text breaks one rule; 1e39, for example, exceeds the largest float, about 3.4e38. The
    // rows built on a gain of 1 would play at 2, so a refused chain that reached the audio thread
    // would show up in the gains.
    const std::pair<const char*, std::string> refused[] = {
        {"no amp", R"({"name": "Bad", "sigPath": [{"dspId": "Test.Gain", "id": "g", "active": true}]})"},
        {"unknown effect", R"({"name": "Bad", "sigPath": [{"dspId": "TarnOneAmp", "ampId": "amp.classic"}, {"dspId": "Nope"}]})"},
        {"tempo as text", twoEffects(1.0f, R"("name": "Bad", "bpm": "fast", )")},
        {"tempo past the float range", twoEffects(1.0f, R"("name": "Bad", "bpm": 1e39, )")},
        {"scenes as array", twoEffects(1.0f, R"("name": "Bad", "scenes": [1], )")},
        {"slots as object", twoEffects(1.0f, R"("name": "Bad", "scenes": {"slot": {}}, )")},
        {"slot number as text", twoEffects(1.0f, R"("name": "Bad", "scenes": {"latestEditedSceneSlot": "x"}, )")},
    };
    for (const auto& [what, text] : refused) {
        LogCapture log;
        // A value no preset here would set: a refused load must leave the caller's tempo as it
        // was.
        float unchanged = -1.0f;
        EXPECT_FALSE(load(*path, text, unchanged)) << what;
        // Lets blocks run after the refusal, so the gains collected include what plays once the
        // load has failed.
        audio.waitForBlocks(5);
        EXPECT_EQ(unchanged, -1.0f) << what;
        EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"amp", "gain"})) << what;
        EXPECT_EQ(path->sceneSlots().at(0)["slotName"], "kept") << what;
        EXPECT_EQ(log.count(LogLevel::Error, "failed to load preset: \"Bad\""), 1) << what;
        for (const auto& line : log.lines) {
            // The preset's body may appear in the log only at debug level; errors and warnings
            // carry at most its name.
            if (line.level != LogLevel::Debug) {
                EXPECT_EQ(line.message.find("\"dspId\""), std::string::npos) << what << ": the body only at DEBUG: " << line.message;
            }
        }
        EXPECT_GE(log.count(LogLevel::Debug, "\"dspId\""), 1) << what;
    }
    LogCapture log;
    float unchanged = -1.0f;
    EXPECT_FALSE(path->loadPresetFromJson(parse("[1, 2]"), unchanged));
    EXPECT_EQ(log.count(LogLevel::Error, "failed to load preset: (not a preset object)"), 1);
    // The set covers the whole test: only 2 * 0.25 was ever heard.
    EXPECT_EQ(audio.finish(), (std::set<float>{0.5f})) << "the old chain played on";
}

TEST(LiveSigPath, APassPlaysEitherTheWholeOldChainOrTheWholeNewOne)
{
    auto path = makePath();
    float bpm = 0.0f;
    // A gain stage before the amp: a chain half swapped would play at unity.
    const auto presetOf = [](float gain) {
        // Each gain stage multiplies by twice its value and the amp by 1. With 0.25 in both stages
        // the chain plays at 0.5 * 0.5 = 0.25, with 1 at 2 * 2 = 4, and a mix of the two gives 2 *
        // 0.5 = 1.
        return R"({"name": "Swap", "sigPath": [
            {"dspId": "Test.Gain", "id": "gain", "active": true, "param": [{"id": 0, "value": )"
               + std::to_string(gain) + R"(}]},
            {"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true},
            {"dspId": "Test.Gain", "id": "gain2", "active": true, "param": [{"id": 0, "value": )"
               + std::to_string(gain) + "}]}]}";
    };
    ASSERT_TRUE(load(*path, presetOf(0.25f), bpm));
    AudioThread audio(*path);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(load(*path, presetOf(i % 2 == 0 ? 1.0f : 0.25f), bpm));
        // Lets at least one block finish between loads, so that the swaps fall among running
        // passes.
        audio.waitForBlocks(1);
    }
    EXPECT_EQ(audio.finish(), (std::set<float>{0.25f, 4.0f}));
}

TEST(LiveSigPath, NewFxKeepsTheReplacedEffectsStateAndGivesTheTempo)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, R"({"sigPath": [
        {"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true},
        {"dspId": "Test.Gain", "id": "off", "active": false}]})",
                     bpm));
    // With the fourth argument true, the new effect replaces the one at the address and takes over
    // its switched-off state.
    path->newFx({0, 0, 1}, kRecorder, "", true, "new-off");
    EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"amp", "new-off"}));
    EXPECT_FALSE(deco(*path, {0, 0, 1})->IsActive());

    // Replacing one past the end adds the effect there; with no old effect to copy a state from,
    // it comes up switched off.
    path->newFx({0, 0, 2}, kRecorder, "", true, "past-the-end");
    EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"amp", "new-off", "past-the-end"}));
    EXPECT_FALSE(deco(*path, {0, 0, 2})->IsActive());

    // Starts from the path's current parameters so that only the tempo changes.
    qv::audioprocessor::SystemParam slow = path->systemParam();
    slow.bpm = 30.0;
    path->onSystemParamChanged(slow);
    // With false the effect is inserted, switched on, and the others move back by one. It is told
    // the tempo as it is created: the 30 set above reaches it as 40.
    path->newFx({0, 0, 0}, kRecorder, "", false, "inserted");
    EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"inserted", "amp", "new-off", "past-the-end"}));
    CFxMidiDeco* inserted = deco(*path, {0, 0, 0});
    EXPECT_TRUE(inserted->IsActive());
    EXPECT_EQ(probeOf(*inserted).bpm, 40.0f);

    // An unknown effect is refused before the old one is removed, although replacement was asked
    // for.
    path->newFx({0, 0, 0}, "Nope", "", true, "never");
    EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"inserted", "amp", "new-off", "past-the-end"}));
}

TEST(LiveSigPath, TogglesEveryAmpToTheOppositeState)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, R"({"sigPath": [
        {"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "on", "active": true},
        {"dspId": "Test.Gain", "id": "gain", "active": true},
        {"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "off", "active": false}]})",
                     bpm));
    Json::Value result;
    path->toggleAmpOrFxAmp2(result);
    // Every amp is flipped on its own, so one goes off and the other on; they are not brought to a
    // common state. The result gives each amp's new state and address, and the gain stage is left
    // alone.
    EXPECT_EQ(compact(result), R"([{"active":false,"index":{"channel":0,"group":0,"index":0}},)"
                               R"({"active":true,"index":{"channel":0,"group":0,"index":2}}])");
    EXPECT_FALSE(deco(*path, {0, 0, 0})->IsActive());
    EXPECT_TRUE(deco(*path, {0, 0, 1})->IsActive());
    EXPECT_TRUE(deco(*path, {0, 0, 2})->IsActive());

    auto empty = makePath();
    // The result still holds the first call's two entries; the empty list shows that the call
    // overwrites it.
    empty->toggleAmpOrFxAmp2(result);
    EXPECT_EQ(compact(result), "[]");
}

TEST(LiveSigPath, TheLiveViewMarksTheSelectedSplitterAndNeedsAnEffectSerializer)
{
    auto path = makePath(false);
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, kDualPath, bpm));
    // The splitter is at index 1 of group 0, behind the "pass" effect. It is the only entry
    // expected in that group, since "pass" needs a serializer to appear.
    path->setSelectedProcessor(path->getFxFromSigPath({0, 0, 1}));
    const qv::ConcreteSigpathGroupGrapherSerializeDelegate delegate(*path, path->serializeFxsToJson());
    const Json::Value groups = qv::SigpathGroupGrapherSerializer(delegate).Serialize(*path->grapher());
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(groups[0]["Fxs"].size(), 1u) << "no entry for an effect without a serializer";
    EXPECT_EQ(groups[0]["Fxs"][0]["descriptor"], "Splitter");
    EXPECT_EQ(groups[0]["Fxs"][0]["selected"], true);
    // One empty list per path: the paths keep their places even when their effects give no
    // entries.
    EXPECT_EQ(compact(groups[1]["Fxs"]), "[[],[]]");
    EXPECT_EQ(groups[2]["Fxs"][0]["descriptor"], "Mixer");
    EXPECT_EQ(groups[2]["Fxs"][0]["selected"], false);
}

TEST(FxAccessor, SetsTheMixersControlsAsTheLinkSays)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, kDualPath, bpm));
    auto* mixer = dynamic_cast<qv::Mixer*>(path->getFxFromSigPath({2, 0, 0}));
    ASSERT_NE(mixer, nullptr);
    // The slot comes first, then the parameter: automation slot 7 is assigned to parameter 1. The
    // other parameters have none, so setting them reports -1.
    mixer->setAutomationForParam(7, 1);
    const auto param = [&](int i) { return mixer->mixFx()->getParameter(i); };

    int slot = 99;
    path->setMixerParams(1, 0.7f, slot);
    EXPECT_EQ(param(1), 0.7f);
    EXPECT_EQ(param(3), 0.76f) << "no link";
    EXPECT_EQ(slot, 7);

    // A value above 0.5 for id 5 turns the link on and at once copies channel 0's gain, 0.7, to
    // parameter 3. From then on a change to either gain sets both.
    path->setMixerParams(5, 1.0f, slot);
    EXPECT_TRUE(mixer->linked());
    EXPECT_EQ(param(3), 0.7f);
    path->setMixerParams(3, 0.6f, slot);
    EXPECT_EQ(param(1), 0.6f);
    EXPECT_EQ(param(3), 0.6f);
    EXPECT_EQ(slot, -1);
    path->setMixerParams(5, 0.5f, slot);
    EXPECT_FALSE(mixer->linked()) << "0.5 is not above 0.5";

    LogCapture log;
    // The value 1.2 is not stored and the pan stays at 0.5, but the call is still logged and the
    // slot is still written.
    slot = 99;
    path->setMixerParams(2, 1.2f, slot);
    EXPECT_EQ(param(2), 0.5f) << "out of range";
    EXPECT_EQ(log.count(LogLevel::Debug, "Set Ch1 pan"), 1);
    EXPECT_EQ(slot, -1);
    path->setMixerParams(9, 0.5f, slot);
    EXPECT_EQ(log.count(LogLevel::Error, "undefined id = 9"), 1);

    path->setSplitterParams(2, 0.25f, slot);
    EXPECT_EQ(path->getFxFromSigPath({0, 0, 1})->getParameter(2), 0.25f);

    auto plain = makePath();
    ASSERT_TRUE(load(*plain, twoEffects(0.5f), bpm));
    // The two calls differ when their target is missing: the mixer call leaves the slot variable
    // untouched, the splitter call sets it to -1.
    slot = 99;
    plain->setMixerParams(1, 0.5f, slot);
    EXPECT_EQ(slot, 99) << "no mixer: left as the caller set it";
    plain->setSplitterParams(1, 0.5f, slot);
    EXPECT_EQ(slot, -1) << "no splitter";
}

TEST(FxAccessor, SetsParametersAndMidiByAddress)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.5f), bpm));
    path->setFxParameter({0, 0, 1}, 1, 0.125f);
    EXPECT_EQ(deco(*path, {0, 0, 1})->getParameter(1), 0.125f);
    path->setupMidi({0, 0, 1}, kPowerParamIndex, 64);
    EXPECT_EQ(deco(*path, {0, 0, 1})->midiForParamter(kPowerParamIndex), 64);

    LogCapture log;
    // Index 2 is one past the two effects, and group 3 does not exist. Both calls change nothing
    // but log differently: the parameter call an error with the full address and value, the MIDI
    // call a warning.
    path->setFxParameter({0, 0, 2}, 1, 0.5f);
    path->setupMidi({3, 0, 0}, 0, 1);
    EXPECT_EQ(log.count(LogLevel::Error, "fx == nullptr. group = 0, channel = 0, index = 2, id = 1, value = 0.5"), 1);
    EXPECT_EQ(log.count(LogLevel::Warn, "Effect pointer (fx) is null."), 1);
}

TEST(Scenes, TidyingKeepsWhatCarriesDataAndFillsBareEntriesFromTheChain)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.5f, R"("scenes": {"slot": [
        {"KelmosPreset": {"Fxs": [{"purpose": "single", "Fxs": [{"uniqueid": "amp", "for_display": true},
                                                                {"uniqueid": "gain", "active": false}]}]}},
        {"KelmosPreset": {"Fxs": [{"purpose": "single", "Fxs": [{"uniqueid": "amp", "for_display": true}]},
                                  {"purpose": "dual", "Fxs": [[{"uniqueid": "gain", "for_display": true}], []]}]}},
        {"edited": false, "KelmosPreset": {"Fxs": [{"purpose": "single", "Fxs": [{"uniqueid": "gain"},
                                                                                {"uniqueid": "gone", "active": true}]}]}}
        ]}, )"),
                     bpm));
    // Does two things: takes the base snapshot of the playing chain, stored under -1, and tidies
    // the four slots.
    path->clearSceneRedundantData();
    const auto& slots = path->sceneSlots();
    // What the chain says about the gain stage. It is expected twice, in the base snapshot and in
    // slot 2, whose bare entry is filled in from the chain.
    const std::string gainEntry = R"({"Parameters":[{"index":0,"value":0.5},{"index":1,"value":0.25}],"active":true,"uniqueid":"gain"})";
    EXPECT_EQ(compact(slots.at(-1)), R"({"KelmosPreset":{"Fxs":[{"Fxs":[{"Parameters":[{"index":0,"value":0.5},)"
                                     R"({"index":1,"value":0.25}],"active":true,"uniqueid":"amp"},)"
                                         + gainEntry + R"(],"purpose":"single"}]}})");
    // The amp's entry was only a display placeholder and goes; the gain's stays because it carries
    // "active". A slot without an "edited" flag gets it as true.
    EXPECT_EQ(compact(slots.at(0)),
              R"({"KelmosPreset":{"Fxs":[{"Fxs":[{"active":false,"uniqueid":"gain"}],"purpose":"single"}]},"edited":true})");
    // Nothing but placeholders here, so the groups that held them go as well and an empty list
    // remains.
    EXPECT_EQ(compact(slots.at(1)), R"({"KelmosPreset":{"Fxs":[]},"edited":true})");
    // The entry "gone" matches no effect in the chain and is dropped despite its data. An "edited"
    // flag that is already there keeps its value.
    EXPECT_EQ(compact(slots.at(2)), R"({"KelmosPreset":{"Fxs":[{"Fxs":[)" + gainEntry + R"(],"purpose":"single"}]},"edited":false})");
    // The preset had no fourth slot; tidying still gives it the outer structure.
    EXPECT_EQ(compact(slots.at(3)), R"({"KelmosPreset":{"Fxs":null}})");
}

TEST(Scenes, MergingLinesASlotUpWithTheChain)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.5f, R"("scenes": {"slot": [
        {"slotName": "one", "KelmosPreset": {"Fxs": [{"purpose": "single", "Fxs": [
            {"uniqueid": "gain", "active": false, "Parameters": [{"index": 0, "value": 1.0}]}]}]}},
        {"slotName": "two", "edited": true, "KelmosPreset": {"Fxs": [{"purpose": "single", "Fxs": [
            {"uniqueid": "gain", "active": false, "Parameters": [{"index": 0, "value": 0.75}, {"index": 1, "value": 0.0}]},
            {"uniqueid": "gain", "active": true, "Parameters": [{"index": 0, "value": 1.0}, {"index": 1, "value": 1.0}]}]}]}}
        ]}, )"),
                     bpm));
    // Needed first, since it creates the base snapshot that is read next.
    path->clearSceneRedundantData();
    // Copies, so that merging, which rewrites the slots, cannot change what the results are
    // compared with.
    const Json::Value base = path->sceneSlots().at(-1);
    const Json::Value baseGain = base["KelmosPreset"]["Fxs"][0]["Fxs"][1];
    const Json::Value baseAmp = base["KelmosPreset"]["Fxs"][0]["Fxs"][0];

    // Slot 0: the gain entry's parameter count no longer fits; the amp has
    // no entry in this slot, which is not edited (tidying marked it edited,
    // so unmark it to see the placeholder).
    path->sceneSlots()[0]["edited"] = false;
    path->mergeSceneSlotDiffDataByReferenceBasePreset(base, 0, LiveSigPathImpl::extractSlotFxDiffWithUuidMap(path->sceneSlots()[0]));
    const Json::Value& one = path->sceneSlots()[0];
    EXPECT_EQ(one["slotName"], "one");
    EXPECT_EQ(compact(one["KelmosPreset"]["Fxs"][0]["Fxs"][0]), R"({"for_display":true,"uniqueid":"amp"})");
    // One parameter against the base's two: the whole entry is replaced by the base's, so the
    // slot's "active": false is lost as well.
    EXPECT_EQ(one["KelmosPreset"]["Fxs"][0]["Fxs"][1], baseGain);

    // Slot 1: two entries share the gain's id (the later one wins); the
    // edited slot takes the amp's whole entry.
    const auto positions = LiveSigPathImpl::extractSlotFxDiffWithUuidMap(path->sceneSlots()[1]);
    ASSERT_EQ(positions.size(), 1u);
    // The position refers to the slot as it is before merging, so the map must be built before the
    // slot is rewritten.
    EXPECT_EQ(positions.at("gain"), (FxIndex{0, 0, 1}));
    path->mergeSceneSlotDiffDataByReferenceBasePreset(base, 1, positions);
    const Json::Value& two = path->sceneSlots()[1];
    EXPECT_EQ(two["KelmosPreset"]["Fxs"][0]["Fxs"][0], baseAmp);
    EXPECT_EQ(two["KelmosPreset"]["Fxs"][0]["Fxs"][1]["Parameters"][0]["value"], 1.0);
    // The rebuilt slot follows the chain, one entry per effect, so the duplicate is gone.
    EXPECT_EQ(two["KelmosPreset"]["Fxs"][0]["Fxs"].size(), 2u);
}

TEST(Scenes, CombiningAndApplyingASlot)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.5f), bpm));
    path->clearSceneRedundantData();
    const Json::Value base = path->sceneSlots().at(-1);

    // The gain entry's shorter "Parameters" keeps the base's values but its
    // "active" wins; the amp entry has no "active" at all.
    Json::Value slot = parse(R"({"KelmosPreset": {"Fxs": [{"purpose": "single", "Fxs": [
        {"uniqueid": "amp", "Parameters": [{"index": 0, "value": 1.0}, {"index": 1, "value": 0.5}]},
        {"uniqueid": "gain", "active": false, "Parameters": [{"index": 0, "value": 1.0}]}]}]}})");
    Json::Value combined = base;
    LiveSigPathImpl::combineSceneSlotDataIntoBasePreset(combined["KelmosPreset"], slot["KelmosPreset"]);
    const Json::Value& gain = combined["KelmosPreset"]["Fxs"][0]["Fxs"][1];
    EXPECT_EQ(gain["active"], false);
    // A parameter list is taken over only when its length fits: the gain's single value is
    // ignored, while the amp's two replace the base's.
    EXPECT_EQ(gain["Parameters"], base["KelmosPreset"]["Fxs"][0]["Fxs"][1]["Parameters"]);
    EXPECT_EQ(combined["KelmosPreset"]["Fxs"][0]["Fxs"][0]["Parameters"][0]["value"], 1.0);

    path->deserializeSceneSlotDataToSigPath(combined);
    EXPECT_FALSE(deco(*path, {0, 0, 1})->IsActive());
    EXPECT_EQ(deco(*path, {0, 0, 0})->getParameter(0), 1.0f);
    EXPECT_TRUE(deco(*path, {0, 0, 0})->IsActive()) << "the base's own \"active\" stays";

    // Applies the slot without combining it first. Its amp entry says nothing about "active", and
    // that counts as off; this is why a slot is normally laid over the base before it is applied.
    path->deserializeSceneSlotDataToSigPath(slot);
    EXPECT_FALSE(deco(*path, {0, 0, 0})->IsActive()) << "an entry without \"active\" switches the effect off";

    // Resets the slot and also applies the base to the chain, which turns the amp back on.
    path->clearScene(2);
    EXPECT_EQ(path->sceneSlots().at(2)["slotName"], "Untitled");
    EXPECT_EQ(path->sceneSlots().at(2)["edited"], false);
    EXPECT_TRUE(deco(*path, {0, 0, 0})->IsActive()) << "clearing applies the base";
    // From an empty base only the two standard fields come out, with no preset part.
    EXPECT_EQ(compact(LiveSigPathImpl::buildClearSceneSlotDataByReferenceBasePreset(Json::Value())),
              R"({"edited":false,"slotName":"Untitled"})");
}

TEST(Scenes, RecordsOneValuePerParameter)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.5f), bpm));
    // The base snapshot does not exist yet, as nothing has been tidied since the load, so the
    // value is not recorded.
    path->setFxParameterForSceneInternal(0, {0, 0, 1}, 0, 0.5f);
    EXPECT_TRUE(path->sceneSlots()[0].isNull()) << "nothing without a base snapshot";

    path->clearSceneRedundantData();
    path->setFxParameterForSceneInternal(0, {0, 0, 1}, 0, 0.5f);
    // The second value for parameter 0 replaces the first, and parameter 1 adds an entry. The list
    // sits at position 1, the effect's place in the chain.
    path->setFxParameterForSceneInternal(0, {0, 0, 1}, 0, 0.75f);
    path->setFxParameterForSceneInternal(0, {0, 0, 1}, 1, 0.25f);
    const Json::Value& slot = path->sceneSlots()[0];
    EXPECT_EQ(slot["edited"], true);
    EXPECT_EQ(compact(slot["KelmosPreset"]["Fxs"][0]["Fxs"][1]["Parameters"]),
              R"([{"index":0,"value":0.75},{"index":1,"value":0.25}])");
}

// Loads scene s as the live sig-path model composes it: the slot rebuilt
// against the base snapshot, combined into a copy of the base, applied.
void loadScene(LiveSigPathImpl& path, int s)
{
    // Needs a base snapshot, so the scene data must have been tidied before. Taken as a copy
    // because the merge below writes to the same slots.
    const Json::Value base = path.sceneSlots()[LiveSigPathImpl::kBaseSnapshot];
    path.mergeSceneSlotDiffDataByReferenceBasePreset(base, s,
                                                     LiveSigPathImpl::extractSlotFxDiffWithUuidMap(path.sceneSlots()[s]));
    // A second copy takes the scene's values, so the stored base snapshot stays as it was.
    Json::Value combined = base;
    LiveSigPathImpl::combineSceneSlotDataIntoBasePreset(combined["KelmosPreset"], path.sceneSlots()[s]["KelmosPreset"]);
    path.deserializeSceneSlotDataToSigPath(combined);
}

// An undo or redo step loads one of the undo history's documents (each
// taken after an edit, with the scene data tidied against the chain). A
// scene loaded after the step lays its entries over the chain that plays,
// not over the chain from before the step, whose positions no longer match
// once the step added or removed an effect.
TEST(Scenes, ASceneLoadedAfterAnUndoOrRedoLaysOverTheChainThatPlays)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, twoEffects(0.25f), bpm));
    // Scene 0 holds the amp alone, switched off: every other effect plays
    // as the chain has it.
    path->clearSceneRedundantData();
    Json::Value amp = path->sceneSlots()[LiveSigPathImpl::kBaseSnapshot]["KelmosPreset"]["Fxs"][0]["Fxs"][0];
    amp["active"] = false;
    Json::Value& scene = path->sceneSlots()[0];
    scene["slotName"] = "amp off";
    scene["edited"] = true;
    scene["KelmosPreset"]["Fxs"][0]["purpose"] = "single";
    scene["KelmosPreset"]["Fxs"][0]["Fxs"][0] = amp;
    // Builds a history document: tidies against the chain as it is now, then puts the current
    // slots into the given preset text. The text must describe the same chain as the one playing,
    // or scenes and effects would not belong together.
    const auto document = [&](const std::string& preset) {
        path->clearSceneRedundantData();
        Json::Value doc = parse(preset);
        for (int s = 0; s < LiveSigPathImpl::kSceneSlotCount; ++s)
            doc["scenes"]["slot"][s] = path->sceneSlots()[s];
        return doc;
    };
    // Edit 1 turns the gain to 0.5; edit 2 puts a second gain stage at 1 in
    // front of it.
    deco(*path, {0, 0, 1})->setParameter(0, 0.5f);
    const Json::Value afterEdit1 = document(twoEffects(0.5f));
    // Inserted at index 1, which moves "gain" to index 2. From here on, position 1 means a
    // different effect than in the first document.
    path->newFx({0, 0, 1}, kGain, "", false, "boost");
    deco(*path, {0, 0, 1})->setParameter(0, 1.0f);
    const Json::Value afterEdit2 = document(R"({"name": "Two", "sigPath": [
        {"dspId": "TarnOneAmp", "ampId": "amp.classic", "id": "amp", "active": true},
        {"dspId": "Test.Gain", "id": "boost", "active": true, "param": [{"id": 0, "value": 1.0}]},
        {"dspId": "Test.Gain", "id": "gain", "active": true, "param": [{"id": 0, "value": 0.5}]}]})");

    // Undo edit 2, then scene 0.
    ASSERT_TRUE(path->loadPresetFromJson(afterEdit1, bpm));
    loadScene(*path, 0);
    EXPECT_EQ(rootIds(*path), (std::vector<std::string>{"amp", "gain"}));
    EXPECT_FALSE(deco(*path, {0, 0, 0})->IsActive()) << "after the undo";
    // The last tidying saw "boost" at this position with the value 1. Reading 0.5 shows that the
    // scene was laid over the reloaded chain and not over that older snapshot.
    EXPECT_EQ(deco(*path, {0, 0, 1})->getParameter(0), 0.5f) << "after the undo";

    // Redo it, then scene 0.
    ASSERT_TRUE(path->loadPresetFromJson(afterEdit2, bpm));
    loadScene(*path, 0);
    EXPECT_FALSE(deco(*path, {0, 0, 0})->IsActive()) << "after the redo";
    EXPECT_EQ(deco(*path, {0, 0, 1})->getParameter(0), 1.0f) << "after the redo";
    EXPECT_EQ(deco(*path, {0, 0, 2})->getParameter(0), 0.5f) << "after the redo";
}

TEST(MidiMap, WritesAndReadsBackTheMappingsOfEveryMember)
{
    auto path = makePath();
    float bpm = 0.0f;
    ASSERT_TRUE(load(*path, kDualPath, bpm));
    EXPECT_TRUE(path->serializeMidiData().isNull()) << "nothing mapped";

    CFxMidiDeco* amp = deco(*path, {1, 0, 0});
    CFxMidiDeco* gain = deco(*path, {1, 1, 0});
    auto* splitter = dynamic_cast<qv::Splitter*>(path->getFxFromSigPath({0, 0, 1}));
    // The controller number comes first, then the parameter, the reverse of setupMidi's order.
    amp->setMidiForParam(64, kPowerParamIndex);
    gain->setMidiForParam(20, 1);
    gain->setAutomationForParam(5, 0);
    splitter->setMidiForParam(30, 2);
    const Json::Value map = path->serializeMidiData();
    // Members without mappings, here "pass" and the mixer, are left out. The power switch gets its
    // own "power_midi" field instead of a place in the list, an amp is named by its amp id, and
    // the splitter's name serves as its id.
    EXPECT_EQ(compact(map), R"([{"dspId":"Splitter","midi_param":[{"index":2,"midi_cc":30}],"uuid":"Splitter"},)"
                            R"({"dspId":"amp.classic","midi_param":[],"power_midi":{"midi_cc":64},"uuid":"amp"},)"
                            R"({"dspId":"Test.Gain","midi_param":[{"automation":5,"index":0},{"index":1,"midi_cc":20}],"uuid":"gain"}])");

    path->clearAllMidiData();
    EXPECT_EQ(compact(path->serializeMidiData()), R"([{"dspId":"Splitter","midi_param":[{"index":2,"midi_cc":30}],"uuid":"Splitter"}])")
        << "the splitter keeps its mappings";
    path->deserializeMidiData(map);
    // Everything survives the round trip, the automation slot and the power mapping included.
    EXPECT_EQ(path->serializeMidiData(), map);
    EXPECT_EQ(amp->midiForParamter(kPowerParamIndex), 64);

    // Another instance of the same effect, and an automation slot past the
    // last, are not applied.
    path->clearAllMidiData();
    // The first entry has the right effect type but another id, so the type alone is not enough
    // for a match. The second finds its effect, but slot 40 is out of range. Both parameters stay
    // at -1, which means unmapped.
    path->deserializeMidiData(parse(R"([
        {"dspId": "Test.Gain", "uuid": "other", "midi_param": [{"index": 1, "midi_cc": 21}]},
        {"dspId": "Test.Gain", "uuid": "gain", "midi_param": [{"index": 0, "automation": 40}]}])"));
    EXPECT_EQ(gain->midiForParamter(1), -1);
    EXPECT_EQ(gain->getFirstAutomationByIndex(0), -1);
    path->deserializeMidiData(Json::Value(Json::arrayValue));
    EXPECT_EQ(gain->midiForParamter(1), -1);
}

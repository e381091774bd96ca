/*
 * Takes a live signal-path model through restoring, saving, scene editing and previewing, using
 * the rig's preset library, effect path and scratch folder. Presets differ in tempo, so the tempo
 * after a load tells which one is live. A restored state carries the chain as a document, with the
 * library's current preset and the MIDI map beside it. Scenes are kept in the path as numbered
 * slots, where -1 is the base the others are compared with and filled from. Log lines and fired
 * events are checked along with the resulting state, because failures are partly visible only
 * there.
 */
#include "ModelRig.h"

#include "core/QvModel/PresetText.h"

#include "core/JsonFile.h"

#include "support/LogCapture.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"

#include <gtest/gtest.h>

#include <regex>

using modelrig::ModelRig;
using qv::FxIndex;

namespace {

// Tests add this one to the library and never the other, which stands for a preset that has since
// gone.
const std::string kKnownUuid = "11111111-2222-4333-8444-555555555555";
const std::string kMissingUuid = "99999999-2222-4333-8444-555555555555";

class LiveModel : public ::testing::Test, protected ModelRig {
protected:
    // The default preset has to be in place before each test, because a restore that cannot use
    // its state falls back to it.
    void SetUp() override { installBundleDefault(); }

    // Asks the effect in the live chain, not the scene data, so it shows whether a scene change
    // was really applied.
    bool springOn() { return fxAt({0, 0, 1})->IsActive(); }
};

bool isUpperUuid(const std::string& text)
{
    // The whole text must match, and lower-case hex digits do not pass.
    return std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
}

} // namespace

TEST_F(LiveModel, RestoreMatrixLoadsTheRightChainFiresItsEventsAndLeavesNoTemporaryFile)
{
    library.addPreset("bank", kKnownUuid, "Known", preset("Known", 80.0f));
    // Tempo 90 marks the cached chain, 80 the library's copy, 100 the default and 60 the state
    // before each case, so the value read afterwards names the source.
    const std::string cached = qv::compactJsonLine(preset("Cached", 90.0f, "CACHED-ID"));
    struct Case {
        const char* what;
        Json::Value state;
        float bpm;              // the chain's tempo afterwards
        std::string highlighted; // the library's current preset afterwards
        bool restored;          // "didDeserializeJson" fired
        const char* line;
    };
    Json::Value noData(Json::objectValue);
    Json::Value unknown;
    unknown["presetData"] = cached;
    unknown["currentPresetUuid"] = kMissingUuid;
    Json::Value failedHighlight;
    // The UUID is known but the document cannot be parsed, so this case shows that the library's
    // copy at tempo 80 is not used in its place.
    failedHighlight["presetData"] = "{ not json";
    failedHighlight["currentPresetUuid"] = kKnownUuid;
    Json::Value unhighlighted;
    unhighlighted["presetData"] = cached;
    // Starts as a copy of the unknown case and differs only in the UUID.
    Json::Value highlighted = unknown;
    highlighted["currentPresetUuid"] = kKnownUuid;
    const Case cases[] = {
        {"no presetData", noData, 100.0f, "", false, "ERROR|preset|deserialization but no preset data"},
        {"unknown UUID", unknown, 90.0f, "", true,
         "INFO|preset|cached preset 99999999-2222-4333-8444-555555555555 does not have corresponding preset in preset menu"},
        {"failed highlighted", failedHighlight, 100.0f, "", false, "ERROR|preset|failed to load highlighted cached preset"},
        {"unhighlighted", unhighlighted, 90.0f, "", true, "INFO|preset|cached preset is saved without highlighted preset"},
        {"highlighted", highlighted, 90.0f, kKnownUuid, true, "DEBUG|preset|<-- LEAVE LiveSigPath deserialization ---"},
    };
    int restores = 0;
    // The handler stays registered for all cases, so its counter is set back to zero in each
    // round.
    model.on("didDeserializeJson", this, [&restores](std::string, void*, const QvArguments&) { ++restores; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.setBpm(60.0f);
        // Every case starts with a highlighted preset, which makes it visible when a restore
        // clears it.
        library.current = kKnownUuid;
        restores = 0;
        LogCapture log;
        model.deserializeJson(c.state);
        EXPECT_FLOAT_EQ(model.getBpm(), c.bpm);
        // Without "presetData" the highlight stays untouched. In the other cases it is set to the
        // known preset or cleared, and a failed load clears it even though the UUID exists.
        EXPECT_EQ(library.current, c.state.isMember("presetData") ? c.highlighted : kKnownUuid);
        // The event tells of a cached chain that was loaded; falling back to the default preset
        // does not fire it.
        EXPECT_EQ(restores, c.restored ? 1 : 0);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

TEST_F(LiveModel, StateRoundTripCarriesTheHighlightAndTheMidiMap)
{
    library.addPreset("bank", kKnownUuid, "Known", preset("Known", 80.0f));
    // The result is 0 for success and -1 for failure, not a truth value.
    ASSERT_EQ(model.loadPreset({kKnownUuid, "Known"}), 0);
    EXPECT_EQ(library.current, kKnownUuid);
    CFxMidiDeco* spring = dynamic_cast<CFxMidiDeco*>(fxAt({0, 0, 1}));
    // The tank must be an effect that can hold MIDI settings, or the mapping set next would have
    // nowhere to go.
    ASSERT_NE(spring, nullptr);
    path.setupMidi({0, 0, 1}, 0, 21);

    const Json::Value state = model.serializeToJson();
    EXPECT_EQ(state["currentPresetUuid"], kKnownUuid);
    EXPECT_EQ(state["currentPresetName"], "Known");
    ASSERT_FALSE(state["midi"].isNull());

    // Without the highlight only the document is written.
    library.current.clear();
    // The MIDI mapping is still set at this point but is left out as well, so it travels only
    // together with a highlighted preset.
    EXPECT_EQ(model.serializeToJson().getMemberNames(), std::vector<std::string>{"presetData"});

    path.clearAllMidiData();
    // Highlight and mapping have both been wiped, so what the next lines find can only come from
    // the state.
    model.deserializeJson(state);
    EXPECT_EQ(library.current, kKnownUuid);
    EXPECT_EQ(path.serializeMidiData(), state["midi"]);
    // Writing again gives the same state, so the restored document keeps its id and does not get a
    // new one.
    EXPECT_EQ(model.serializeToJson(), state);
}

TEST_F(LiveModel, PresetFileIsStyledWithCrLfAndSortedKeys)
{
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("Doc", 95.0f))));
    const std::filesystem::path file = folder / "saved.json";
    ASSERT_TRUE(model.saveCurrentPresetAsFile(file, "Saved"));
    const std::string text = modelrig::readFile(file);
    // Looks for a line feed with anything but a carriage return before it. The next check is
    // needed too, as a file on a single line would pass this one.
    EXPECT_EQ(std::regex_search(text, std::regex("[^\r]\n")), false);
    EXPECT_NE(text.find("\r\n"), std::string::npos);

    const std::vector<std::string> order = {"\"app_version\"", "\"bpm\"", "\"category\"", "\"description\"", "\"dsp_version\"",
                                            "\"id\"",          "\"name\"", "\"scenes\"",  "\"sigPath\""};
    size_t at = 0;
    for (const std::string& key : order) {
        // Line feed, exactly three spaces and the key match top-level members only, since nested
        // ones are indented further. Each search starts at the previous hit, so a key out of order
        // is not found.
        const size_t found = text.find("\n   " + key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    Json::Value doc;
    ASSERT_TRUE(json::parseJsonText(text, doc));
    // The name given to the save replaces the loaded "Doc", while the tempo is carried over.
    EXPECT_EQ(doc["name"], "Saved");
    EXPECT_EQ(doc["bpm"].asDouble(), 95.0);
    EXPECT_EQ(doc["sigPath"].size(), 3u);
    EXPECT_EQ(doc["description"], "");
    // A fresh preset without scenes.
    EXPECT_EQ(doc["scenes"]["latestEditedSceneSlot"], -1);
    EXPECT_EQ(doc["scenes"]["slot"], Json::Value(Json::arrayValue));
}

TEST_F(LiveModel, DocumentIdIsFreshPerWriteWhileEmptyAndKeptOnceLoaded)
{
    model.set("id", __QvValue__(""));
    Json::Value first, second;
    model.serializeCachedPreset(first);
    model.serializeCachedPreset(second);
    EXPECT_TRUE(isUpperUuid(first["id"].asString()));
    EXPECT_TRUE(isUpperUuid(second["id"].asString()));
    // An empty id gets a new UUID at each write, and the check below shows that none of them is
    // stored in the model. Two documents written in a row therefore differ in their id.
    EXPECT_NE(first["id"], second["id"]);
    EXPECT_EQ(qvValueAs<std::string>(model.get("id")), "");

    Json::Value withVersions = preset("V", 120.0f, "KEEP-ME");
    withVersions["app_version"] = "1.2";
    // From here on the model holds an id of its own, so writing keeps it.
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(withVersions)));
    Json::Value written;
    model.serializeCachedPreset(written);
    EXPECT_EQ(written["id"], "KEEP-ME");

    // No "id": a fresh one; no "app_version": the previous one stays.
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("W", 120.0f))));
    // Loading a document without an id stores a new UUID in the model itself, unlike writing,
    // which leaves the model's id empty.
    EXPECT_TRUE(isUpperUuid(qvValueAs<std::string>(model.get("id"))));
    EXPECT_EQ(qvValueAs<std::string>(model.get("app_version")), "1.2");
    EXPECT_FALSE(model.loadPresetFromString("{ broken"));
}

TEST_F(LiveModel, SceneSlotsKeepTheirPositionsAcrossSaveAndLoad)
{
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("Scenes", 120.0f))));
    path.clearSceneRedundantData();
    // Builds an empty slot from the base at index -1, so the recorded effects line up with those
    // of the chain.
    Json::Value slot = qv::LiveSigPathImpl::buildClearSceneSlotDataByReferenceBasePreset(path.sceneSlots()[-1]);
    slot["slotName"] = "Two";
    slot["edited"] = true;
    slot["KelmosPreset"]["Fxs"][0]["Fxs"][1]["active"] = false; // the spring tank off
    path.sceneSlots()[2] = slot;
    path.setLatestEditedSceneSlot(2);

    Json::Value doc;
    model.serializeCachedPreset(doc);
    // Only slot 2 was filled, but a JSON array has no gaps: slots 0 and 1 are written as null so
    // that the index remains the slot number.
    ASSERT_EQ(doc["scenes"]["slot"].size(), 3u);
    EXPECT_TRUE(doc["scenes"]["slot"][0].isNull());
    EXPECT_TRUE(doc["scenes"]["slot"][1].isNull());
    EXPECT_EQ(doc["scenes"]["slot"][2]["slotName"], "Two");

    // Emptied so that the slots checked below can only come from the document.
    path.sceneSlots().clear();
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(doc)));
    EXPECT_TRUE(path.sceneSlots()[0].isNull());
    EXPECT_TRUE(path.sceneSlots()[1].isNull());
    EXPECT_EQ(path.sceneSlots()[2]["slotName"], "Two");
    EXPECT_EQ(path.latestEditedSceneSlot(), 2);
    // The list of names for an upload keeps the same numbering, with the named slot at index 2.
    EXPECT_EQ(LiveSigPathModel::getUploadPreset(qv::compactJsonLine(doc), "{}")["all_slot_name"][2]["slot_name"], "Two");
}

TEST_F(LiveModel, ScenesExpandLoadAndToggle)
{
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("Scenes", 120.0f))));
    // Before any expansion there is no base: toggling does nothing.
    model.ToggleFxForScene(0, {0, 0, 1}, false);
    // The call asked for the tank to be switched off, yet it is still on.
    EXPECT_TRUE(springOn());

    // An edited slot with nothing recorded keeps its name and flag.
    Json::Value named(Json::objectValue);
    named["slotName"] = "Lead";
    named["edited"] = true;
    named["KelmosPreset"]["Fxs"] = Json::Value(Json::arrayValue);
    path.sceneSlots()[3] = named;
    model.ExpandSceneSlot();
    EXPECT_TRUE(path.sceneSlotsExpanded());
    EXPECT_EQ(path.sceneSlots()[3]["slotName"], "Lead");
    EXPECT_EQ(path.sceneSlots()[3]["edited"], true);
    // The empty effect list of the named slot is filled with the base's effects, while its name
    // and flag stay; slots that did not exist get the name "Untitled".
    EXPECT_EQ(path.sceneSlots()[3]["KelmosPreset"], path.sceneSlots()[-1]["KelmosPreset"]);
    EXPECT_EQ(path.sceneSlots()[0]["slotName"], "Untitled");

    model.ToggleFxForScene(0, {0, 0, 1}, false);
    // A toggle does two things at once: it switches the live effect and records the new state in
    // the slot, which also becomes edited.
    EXPECT_FALSE(springOn());
    EXPECT_EQ(path.sceneSlots()[0]["edited"], true);
    EXPECT_EQ(path.sceneSlots()[0]["KelmosPreset"]["Fxs"][0]["Fxs"][1]["active"], false);

    // Gives back the base data, but the tank stays off because the live chain is left alone.
    const Json::Value base = model.LoadScene(-1);
    EXPECT_EQ(base, path.sceneSlots()[-1]);
    EXPECT_FALSE(springOn()); // -1 applies nothing

    model.LoadScene(1); // records nothing: the base's state
    // The tank comes on again although no toggle was made for slot 1: the slot carries the base's
    // state, in which the tank is active.
    EXPECT_TRUE(springOn());
    EXPECT_EQ(path.latestEditedSceneSlot(), 1);
    const Json::Value zero = model.LoadScene(0);
    // Returning to slot 0 switches the tank off again from the recorded entry, so the toggle
    // outlived the visit to another slot.
    EXPECT_FALSE(springOn());
    EXPECT_EQ(zero["edited"], true);
    EXPECT_EQ(path.latestEditedSceneSlot(), 0);

    EXPECT_TRUE(model.LoadScene(4).isNull());
    // A slot that does not exist gives null and also sets the latest edited slot back to -1, so a
    // failed load does not leave the old number standing.
    EXPECT_EQ(path.latestEditedSceneSlot(), -1);
}

// The host's state thread and the page write documents between edits: the
// scene data the next scene edit reads must be what the edits left.
TEST_F(LiveModel, WritingADocumentLeavesTheSceneDataAsTheEditsLeftIt)
{
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("Scenes", 120.0f))));
    model.ExpandSceneSlot();
    // Counted before the removal, since the slot keeps its entry for the tank after the effect has
    // left the chain.
    const Json::ArrayIndex recorded = path.sceneSlots()[0]["KelmosPreset"]["Fxs"][0]["Fxs"].size();
    path.grapher()->Remove({0, 0, 1}, false, true); // the spring tank goes
    // A full copy of the map, so later changes to the slots cannot reach it.
    const std::map<int, Json::Value> before = path.sceneSlots();

    // Both ways of writing are run before the comparison, as each could tidy the live slots while
    // building its output.
    model.serializeToJson();
    Json::Value doc;
    model.serializeCachedPreset(doc);
    EXPECT_EQ(path.sceneSlots(), before);
    // The document itself is tidied: no entry of the effect that went.
    EXPECT_EQ(doc["scenes"]["slot"][0]["KelmosPreset"]["Fxs"][0]["Fxs"].size(), recorded - 1);
}

TEST_F(LiveModel, PageJsonAndSplitterAndTempoEvents)
{
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("Page", 120.0f))));
    const Json::Value chain = model.serializeLiveSigPathToJson();
    ASSERT_TRUE(chain["KelmosPreset"]["Fxs"].isArray());
    EXPECT_EQ(chain["KelmosPreset"]["Fxs"][0]["purpose"], "single");
    EXPECT_TRUE(model.serializeApToJson({0, 0, 1}).isMember("Fx"));
    // The address points at no effect, and the answer is null, not an object without content.
    EXPECT_TRUE(model.serializeApToJson({0, 0, 9}).isNull());

    int autoParams = 0, bpmChanges = 0;
    model.on("onUpdateAutoParam", this, [&](std::string, void*, const QvArguments&) { ++autoParams; });
    model.on("change:bpm", this, [&](std::string, void*, const QvArguments&) { ++bpmChanges; });
    model.SetSplitterParams(0, 0.5f); // no splitter in the chain
    // With no splitter there is nothing to update, so the listeners are not told either.
    EXPECT_EQ(autoParams, 0);
    model.setBpm(model.getBpm());
    // Setting the tempo to the value it already has still fires the event, so a listener must not
    // take it as proof of a new tempo.
    EXPECT_EQ(bpmChanges, 1);
}

TEST_F(LiveModel, LibraryPresetsTheFactoryDefaultAndPreview)
{
    LogCapture log;
    EXPECT_EQ(model.loadPreset({kMissingUuid, "Gone"}), -1);
    // An unknown UUID fails without a log line, whereas a preset that is found but cannot be
    // loaded logs an error.
    EXPECT_TRUE(log.lines().empty());

    // The entry exists, but its content is a plain JSON text and not a preset object.
    library.addPreset("bank", kKnownUuid, "Known", Json::Value("not a preset"));
    EXPECT_EQ(model.loadPreset({kKnownUuid, "Known"}), -1);
    EXPECT_TRUE(log.contains("ERROR|preset|failed to load preset - " + kKnownUuid));
    // The preset is not highlighted when its load fails.
    EXPECT_EQ(library.current, "");

    // The factory default loads without the MIDI file beside it.
    Json::Value midi(Json::arrayValue);
    midi[0]["uuid"] = "Default-spring";
    midi[0]["dspId"] = "Amp.SpringReverbTank";
    midi[0]["power_midi"] = 5;
    library.addPreset("factory", LiveSigPathModel::kBundleDefaultPresetUuid, "Default", preset("Default", 100.0f), true, midi);
    // Remembers the rig's count of loads so far, so that exactly one more can be expected.
    const int loads = bpmLoaded;
    ASSERT_TRUE(model.loadBundleDefaultPreset());
    EXPECT_FLOAT_EQ(model.getBpm(), 100.0f);
    EXPECT_EQ(bpmLoaded, loads + 1);
    // The library holds a MIDI mapping for this preset, so a null map shows that it was passed
    // over.
    EXPECT_TRUE(path.serializeMidiData().isNull());

    // A preview ends with the chain that was live before it.
    const std::string backup = (folder / "backup.tmp").string();
    ASSERT_TRUE(model.saveCurrentPresetAsFile(backup, "tmp"));
    // The path is set by hand, so only the end of a preview is tested; the file at that path holds
    // the chain at tempo 100.
    model.m_previewBackupPath = backup;
    ASSERT_TRUE(model.loadPresetFromString(qv::compactJsonLine(preset("Previewed", 70.0f))));
    model.stopPreview();
    // Tempo 70 was live a moment ago, so 100 comes from the backup. Stopping also clears the path
    // and deletes the file, which makes a second stop harmless.
    EXPECT_FLOAT_EQ(model.getBpm(), 100.0f);
    EXPECT_TRUE(model.m_previewBackupPath.empty());
    EXPECT_FALSE(std::filesystem::exists(backup));
    model.stopPreview(); // none running: nothing
    EXPECT_FLOAT_EQ(model.getBpm(), 100.0f);

    // Comes last because it takes away the default preset that the steps before rely on.
    library.factoryPresets.clear();
    EXPECT_FALSE(model.loadBundleDefaultPreset());
    EXPECT_TRUE(log.contains("ERROR|preset|bundle corrupted: default preset not found"));
}

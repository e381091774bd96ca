/*
 * Tests the LiveSigPath family as a whole: its command table, its notices to the host, its threads
 * and its import dialog. Commands go by name through the rig to a handler built on the processor's
 * own model, so the wiring is checked more than the result of each command. What happens is read
 * from shared recorders: host counts change notices, rig.editor keeps parameter updates, settled
 * promises and wake-ups, and dialogs keeps the callback of each dialog asked for.
 */
#include "FamilyRig.h"
#include "ProcessorFakes.h"
#include "ProductFixtures.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/LiveSigPathNativeCommandHandler.h"
#include "core/NativeCommandHandler/NativeDesktop.h"
#include "core/QvModel/LiveSigPathModel.h"
#include "core/QvModel/PresetText.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The full table, so a new command has to be entered here too. Two tests run the names in this
// order on one processor, and each command meets the chain that the earlier ones left.
const char* const kCommands[] = {
    "NotifySigPathUpdate", "GetBinaryData", "ChangeAmpCabModule", "SetAmpCabParam", "GetAmpCabParams",
    "SetMixerParams", "GetFxRealTimeData", "GetGearParameterText", "SetGearParameter", "ToggleDualPath", "ReplaceFx",
    "SelectFx", "RepositionItem", "GetActiveBlocks", "GetFx", "GetFxs", "RemoveFx", "InsertFx", "SwitchToNewSigPath",
    "Undo", "Redo", "EnableAutoTakeUndoRedoSnapshot", "ReplaceAmp", "ReplaceSigPathFromAIPresetData",
    "CollapseSceneSlot", "ExpandSceneSlot", "LoadScene", "GetLatestEditedSceneSlot", "GetSceneName",
    "SetSplitterParamsForScene", "SetMixerParamsForScene", "SetAmpCabParamForScene", "SetFxParameterForScene",
    "DeactiveFxForScene", "ActiveFxForScene", "RenameScene", "ClearScene", "ResetFxParameterForScene",
    "GetSceneCount", "GetSceneStatus", "ClearAllScenes", "GetSigpathObjType", "GetModulePresetList",
    "SaveModulePreset", "SaveAsModulePreset", "LoadModulePreset", "RemoveModulePreset", "RenameModulePreset",
    "GetModulePresetData", "DumpCurrentSigPath", "GetDspIDs", "GetDspParameters", "GetNamModels", "LoadNamModel",
    "OpenImportIrPopupAsync", "GetCabIrList", "SetCabIR", "GetCabIR", "SetFxParamToDefaultValue"};

// The commands that end by telling the host.
const std::set<std::string> kHostCommands = {
    "ChangeAmpCabModule", "SetAmpCabParam", "SetMixerParams", "SetGearParameter", "ToggleDualPath", "ReplaceFx",
    "RepositionItem", "RemoveFx", "InsertFx", "SwitchToNewSigPath", "Undo", "Redo", "ReplaceAmp",
    "ReplaceSigPathFromAIPresetData", "LoadModulePreset", "OpenImportIrPopupAsync", "SetCabIR"};

// Counts only the general change notice. Parameter changes are ignored, so that they cannot
// distort the count.
class HostChanges : public juce::AudioProcessorListener {
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++count; }
    // Atomic, so that a notice from another thread is counted without a race.
    std::atomic<int> count{0};
};

// Records when a parameter changes and whether on the message thread.
struct ParameterWatch : IFxObserver {
    void FxParameterChanged(CFx*, int index) override
    {
        // This check also gives false when there is no message manager, and does not create one.
        changes.push_back({index, juce::MessageManager::existsAndIsCurrentThread()});
    }
    std::vector<std::pair<int, bool>> changes;
};

// The processor's own model, history and live signal path; an open dialog
// that waits until the test closes it.
class LiveSigPathFamily : public testing::Test {
protected:
    // The preset is loaded before the listener is added, so the load does not count as a notice to
    // the host.
    LiveSigPathFamily()
    {
        // Amp, spring tank, cabinet.
        processor.liveSigPathModel().loadPresetFromString(
            qv::compactJsonLine(productfixture::ampPreset("Family", productfixture::kClassicAmp)));
        processor.addListener(&host);
        add();
        // Keeps the callback without calling it, so the dialog counts as open until a test calls
        // it with a path, or with an empty string for a cancel.
        qv::native_desktop::setChooseFileAsyncForTesting([this](juce::FileChooser&, std::function<void(const std::string&)> done) {
            dialogs.push_back(std::move(done));
        });
    }
    // The dialog hook is global and captures this, so it must not outlive the fixture. The
    // listener has to go as well, because host is destroyed before the processor that would call
    // it.
    ~LiveSigPathFamily() override
    {
        qv::native_desktop::setChooseFileAsyncForTesting(nullptr);
        processor.removeListener(&host);
    }
    void add()
    {
        rig.add<LiveSigPathNativeCommandHandler>("LiveSigPath", &processor.liveSigPathModel(), &rig.editor, &processor,
                                                 &processor.commandManager());
    }
    Json::Value run(const std::string& command, const Json::Value& args = Json::Value())
    {
        return rig.run("LiveSigPath." + command, args);
    }
    static Json::Value parse(const char* text) { return parseJson(text); }
    qv::LiveSigPathImpl& path() { return *processor.liveSigPathModel().m_liveSigPath; }

    // The order of the members matters: they are destroyed from the last to the first, so the rig
    // and its handlers go before the processor they point to.
    QvAudioProcessor processor;
    HostChanges host;
    FamilyRig rig{&processor};
    std::vector<std::function<void(const std::string&)>> dialogs;
};

} // namespace

TEST_F(LiveSigPathFamily, TableHoldsItsCommandsUnderExactNames)
{
    const auto& family = *rig.families.at("LiveSigPath");
    // Together with the loop below, the equal count rules out a command in the table that is not
    // listed here.
    EXPECT_EQ(family.commandCount(), std::size(kCommands));
    for (const char* name : kCommands)
        EXPECT_TRUE(family.hasCommand(name)) << name;
    // Names are matched with their case, so "undo" is not "Undo".
    EXPECT_FALSE(family.hasCommand("undo"));
}

TEST_F(LiveSigPathFamily, TheMarkedCommandsTellTheHostAndUndoAnswersTrue)
{
    std::set<std::string> told;
    for (const char* name : kCommands) {
        const int before = host.count;
        const Json::Value reply = run(name, Json::Value(Json::objectValue));
        // The set's count is 0 or 1, so a marked command must tell the host exactly once and the
        // others not at all. This holds even with an empty argument object, when there may be
        // nothing to change.
        EXPECT_EQ(host.count - before, kHostCommands.count(name)) << name;
        if (host.count > before)
            told.insert(name);
        if (std::string(name) == "Undo" || std::string(name) == "Redo")
            EXPECT_EQ(reply, true) << name;
    }
    // The loop checks only names in kCommands; this also catches a marked name that is missing
    // from that list.
    EXPECT_EQ(told, kHostCommands);
}

TEST_F(LiveSigPathFamily, EveryCommandAnswersArgumentsOfEveryKind)
{
    // Every member a command reads, each of a kind it does not expect.
    const Json::Value wrong = parse(R"({"index": "x", "fxIndex": 3, "fromIndex": [], "toIndex": true, "id": {},
        "value": "v", "to": 1, "slotIndex": [1], "name": {}, "info": "amp", "selected_path": "1", "enable": "on",
        "presetData": 7, "promiseId": [], "dspId": {}, "dspID": 1.5, "NewName": [], "ModulePresetName": null,
        "oldModulePresetName": 2, "newModulePresetName": {}, "modelName": [], "micPosition": "1", "filePath": 4,
        "ampHeadIndex": "a", "ampCabIndex": {"group": "x", "channel": [], "index": {}}, "replaceCab": "yes"})");
    // Several of these are no objects at all. JsonCpp throws when a member is read from a number,
    // a text or an array, so a command has to look at the kind first.
    const Json::Value kinds[] = {Json::Value(), true, 5, -1.5, "text", parse(R"([1, "x", {}])"), parse("{}"), wrong,
                                 parse(R"([{"action": "SIG_PATH_ACTIONS/MOVE_FX", "fromIndex": 1, "toIndex": "2"}])")};
    LogCapture log;
    for (const char* name : kCommands)
        for (const Json::Value& args : kinds) {
            const Json::Value reply = run(name, args);
            // These three codes are ordinary replies about a file or preset that cannot be had.
            // Any other text under "error" counts as a command that broke.
            EXPECT_FALSE(reply.isObject() && reply.isMember("error") && reply["error"].isString()
                         && reply["error"] != "FILE_FAILED_TO_LOAD" && reply["error"] != "FILE_NOT_EXIST"
                         && reply["error"] != "MISSING_DEFAULT_PRESET")
                << name << " " << args.toStyledString();
        }
    // Cancels what the loop opened while the log is still listening, so a failure in a callback
    // can show in the check below.
    for (auto& done : dialogs)
        done("");
    EXPECT_TRUE(log.startingWith("ERROR|nativecmd|cmd failed").empty());
}

TEST_F(LiveSigPathFamily, SetGearParameterSetsOnceOnTheMessageThreadAndReportsOnce)
{
    CFx* spring = path().getFxFromSigPath({0, 0, 1});
    ASSERT_NE(spring, nullptr);
    // Ties number 5 to parameter 1 of the spring tank. The editor's records below carry this 5 and
    // not the parameter's own id.
    ASSERT_TRUE(path().checkAndSetAutomation(5, {0, 0, 1}, 1));
    ParameterWatch watch;
    spring->AddObserver(&watch);
    const int before = host.count;

    // Group and channel are left out and count as 0, so this address is the spring tank.
    run("SetGearParameter", parse(R"({"index": {"index": 1}, "id": 1, "value": 0.25})"));
    // Here the id is text and must be read as 1, and the request comes from a worker thread.
    rig.runFromWorker("LiveSigPath.SetGearParameter", parse(R"({"index": {"index": 1}, "id": "1", "value": 0.5})"));
    // The block outlives the local watch, so the observer has to be taken off before the test
    // ends.
    spring->RemoveObserver(&watch);

    // One entry for each command, so no value is set twice. Both are true: the worker's request
    // was carried over to the message thread.
    EXPECT_EQ(watch.changes, (std::vector<std::pair<int, bool>>{{1, true}, {1, true}}));
    EXPECT_EQ(spring->getParameter(1), 0.5f);
    EXPECT_EQ(rig.editor.params, (std::vector<std::pair<int, float>>{{5, 0.25f}, {5, 0.5f}}));
    EXPECT_EQ(host.count - before, 2);
}

TEST_F(LiveSigPathFamily, OneImpulseResponseDialogAtATime)
{
    const Json::Value first = parse(R"({"promiseId": "p1", "micPosition": 0})");
    rig.runFromWorker("LiveSigPath.OpenImportIrPopupAsync", first);
    ASSERT_EQ(dialogs.size(), 1u) << "one dialog for a request from another thread";
    // The promise stays open as long as its dialog does.
    EXPECT_TRUE(rig.editor.promises.empty());

    // Asked again while it is open: settled at once, no second dialog.
    run("OpenImportIrPopupAsync", parse(R"({"promiseId": "p2"})"));
    EXPECT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(rig.editor.promises.size(), 1u);
    EXPECT_EQ(rig.editor.promises[0].first, "p2");
    // A request turned away gets the same reply as a dialog closed without a choice; p1 is still
    // waiting.
    EXPECT_EQ(rig.editor.promises[0].second, nlohmann::json::parse(R"({"success": true, "result": "CANCELLED"})"));

    dialogs[0]("");
    ASSERT_EQ(rig.editor.promises.size(), 2u);
    EXPECT_EQ(rig.editor.promises[1].first, "p1");
    EXPECT_EQ(rig.editor.promises[1].second, nlohmann::json::parse(R"({"success": true, "result": "CANCELLED"})"));

    // Closed after the family went: nothing is settled.
    run("OpenImportIrPopupAsync", parse(R"({"promiseId": "p3"})"));
    // The first dialog is closed, so a new one may open. The list keeps old callbacks, which makes
    // this the second entry.
    ASSERT_EQ(dialogs.size(), 2u);
    // Destroys the handler while its dialog is still open. The late callback has to notice this
    // and leave p3 alone, so the promises stay at two.
    rig.families.clear();
    dialogs[1]("/nowhere.wav");
    EXPECT_EQ(rig.editor.promises.size(), 2u);
}

TEST_F(LiveSigPathFamily, NotifySigPathUpdateWakesTheNotificationThread)
{
    EXPECT_TRUE(run("NotifySigPathUpdate").isNull());
    EXPECT_EQ(rig.editor.wakes, 1);
}

TEST_F(LiveSigPathFamily, AModelWithoutItsSignalPathAnswersNull)
{
    LiveSigPathModel bare;
    LogCapture log;
    // Added under the same name, this handler takes the place of the one from the constructor, and
    // run now reaches the bare model.
    rig.add<LiveSigPathNativeCommandHandler>("LiveSigPath", &bare, &rig.editor, &processor, &processor.commandManager());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR|nativecmd|uninitialized core"});
    const int before = host.count;
    for (const char* name : {"GetFxs", "Undo", "SetGearParameter", "LoadScene", "GetDspIDs"}) {
        EXPECT_TRUE(run(name, parse(R"({"slotIndex": 0})")).isNull()) << name;
    }
    // One line from adding the handler and one for each of the five commands, 1 + 5 = 6.
    EXPECT_EQ(log.startingWith("ERROR|nativecmd|uninitialized core").size(), 6u);
    // Undo and SetGearParameter tell the host when there is a signal path; without one they must
    // not.
    EXPECT_EQ(host.count, before);
    // Waking the thread needs no signal path, so this command still works.
    run("NotifySigPathUpdate");
    EXPECT_EQ(rig.editor.wakes, 1);
}

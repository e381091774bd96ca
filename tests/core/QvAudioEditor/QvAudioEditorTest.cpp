/*
 * Runs the real editor on a real processor and reads its effects from the recorded web view calls,
 * the log and the processor's state. Most tests follow one path: a call on the editor or its
 * window becomes a script for the page, either at once or through the notification thread and the
 * message loop. Others cover ownership: the processor keeps the editor while windows come and go,
 * and destroying the processor ends the editor, its thread and its view. Where a test needs a
 * window, it first calls make to install the editor factory and then replaces the processor.
 */
#include "EditorRig.h"

#include "support/LogCapture.h"

#include "core/Login/LoginService.h"
#include "core/ProductConstant.h"
#include "core/Singleton.h"
#include "core/Processor/PageScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(QvAudioEditor, BuildsTheFamiliesInTableOrderAndSizesItselfFromTheProcessor)
{
    EditorRig rig;
    // Set before make, because the editor takes its first size from these fields. The size rule
    // would turn 1200 x 750 into 1199 x 749, so the exact values below show that the stored size
    // is used unchanged.
    rig.processor->windowWidth = 1200;
    rig.processor->windowHeight = 750;
    LogCapture log;
    QvAudioEditor& editor = rig.make();

    std::vector<std::string> keys;
    for (const auto& entry : QvAudioEditor::familyTable())
        keys.push_back(entry.key);
    // The order is compared as well as the names, so a new family has to be added here at the same
    // place.
    EXPECT_EQ(keys, (std::vector<std::string>{"Native", "FileSystem", "LiveSigPath", "LivePresets", "IPC",
                                              "AudioProcessorManager", "MIDIControl", "GuitarModeling", "MusicPage",
                                              "Javo", "Gear", "OAuth"}));
    // An entry without a create function stays in the table, but the editor must hold no family
    // for it.
    for (const auto& entry : QvAudioEditor::familyTable())
        EXPECT_EQ(editor.commandFamilies.count(entry.key), entry.create ? 1u : 0u) << entry.key;

    EXPECT_EQ(editor.getName(), "QvAudioEditor");
    EXPECT_EQ(editor.getWidth(), 1200);
    EXPECT_EQ(editor.getHeight(), 750);
    EXPECT_TRUE(log.contains("DEBUG|system|QvAudioEditor constructor"));
    // The test resources hold no page: the view is made without one, stays
    // hidden and the alert is shown once.
    EXPECT_TRUE(log.contains("ERROR|system|Failed to get HTML path for webview."));
    EXPECT_EQ(rig.alerts, 1);
    const auto entries = rig.webview->entries();
    ASSERT_GE(entries.size(), 2u);
    // The two blanks stand around an empty address: "create " + "" + " main".
    EXPECT_EQ(entries[0], "create  main");
    EXPECT_EQ(entries[1], "hidden");
}

TEST(QvAudioEditor, ReopeningTheWindowConstructsTheEditorOnce)
{
    EditorRig rig;
    rig.make(); // the factory is in place for createEditor
    // The factory is static and survives the change of processor, so this one starts without an
    // editor while createEditor can still make one.
    rig.processor = std::make_unique<QvAudioProcessor>();
    LogCapture log;
    std::unique_ptr<juce::AudioProcessorEditor> first(rig.processor->createEditor());
    ASSERT_NE(first, nullptr);
    auto* editor = static_cast<QvAudioEditor*>(rig.processor->editor());
    EXPECT_EQ(editor->getParentComponent(), first.get());
    // Closing the window only detaches the editor. The processor still owns it, so the pointer
    // stays valid for the next window.
    first.reset();
    EXPECT_EQ(editor->getParentComponent(), nullptr);
    EXPECT_EQ(rig.processor->editor(), editor);

    std::unique_ptr<juce::AudioProcessorEditor> second(rig.processor->createEditor());
    EXPECT_EQ(rig.processor->editor(), editor);
    EXPECT_EQ(editor->getParentComponent(), second.get());
    EXPECT_EQ(second->getWidth(), editor->getWidth());
    EXPECT_EQ(log.startingWith("DEBUG|system|Create new editor, ").size(), 1u);
    EXPECT_EQ(log.startingWith("DEBUG|system|Skip create editor, ").size(), 1u);
    EXPECT_EQ(log.startingWith("DEBUG|system|QvAudioEditor constructor").size(), 1u);
    // One script for each window opened. The earlier make call opened no window and adds none.
    EXPECT_EQ(rig.webview->scriptsStartingWith("Native.onNativeNotify('openWindow')").size(), 2u);
    EXPECT_EQ(rig.webview->scriptsStartingWith("Native.onNativeNotify('closePresetMenu')").size(), 0u);

    // Edit commands posted to the window reach the page through the editor.
    second->postCommandMessage(0x1004);
    EXPECT_TRUE(pumpUntil([&] { return rig.webview->has("command 4100"); }));
}

TEST(QvAudioEditor, PageScriptsHaveTheirExactTexts)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    // Drops what was recorded during construction, so that the list below can be compared as a
    // whole.
    rig.webview->clear();
    Json::Value one(Json::objectValue);
    one["a"] = 1;
    // An empty object, an empty array and null all leave out the second argument; other values are
    // written as styled JSON that ends in a line break.
    editor.notifyWebview("e1", Json::Value(Json::objectValue));
    editor.notifyWebview("e2", Json::Value(Json::arrayValue));
    editor.notifyWebview("e3", Json::Value());
    editor.notifyWebview("e4", one);
    editor.notifyWebview("e5", 5);
    editor.resolvePromise("p1", nlohmann::json());
    // The keys come out sorted, "name" before "ok", and the two UTF-8 bytes pass through
    // unescaped.
    editor.resolvePromise("p2", nlohmann::json{{"ok", true}, {"name", "\xc3\xbc"}});
    // A page's id stays text inside the script.
    editor.resolvePromise("a');x('\\\n</script>", nlohmann::json());
    EXPECT_EQ(rig.webview->scripts(), (std::vector<std::string>{
                                          "Native.onNativeNotify('e1')",
                                          "Native.onNativeNotify('e2')",
                                          "Native.onNativeNotify('e3')",
                                          "Native.onNativeNotify('e4', {\n   \"a\" : 1\n}\n)",
                                          "Native.onNativeNotify('e5', 5\n)",
                                          "Native.resolve('p1', null)",
                                          "Native.resolve('p2', {\"name\":\"\xc3\xbc\",\"ok\":true})",
                                          "Native.resolve('a\\');x(\\'\\\\\\n\\x3c/script>', null)",
                                      }));
    rig.webview->clear();
    // One model event gives exactly these two scripts, in this order.
    rig.processor->liveSigPathModel().trigger("didDeserializeJson", {});
    EXPECT_EQ(rig.webview->scripts(), (std::vector<std::string>{"Native.onNativeNotify('onUpdateSigpath')",
                                                                "Native.onNativeNotify('updateCurrentPresetName')"}));
    // Unlike notifyWebview with its Json::Value, this overload keeps an empty object as {}; only
    // null drops the argument.
    EXPECT_EQ(getNotifyScript("e", nlohmann::json::object()), "Native.onNativeNotify('e', {})");
    EXPECT_EQ(getNotifyScript("e", nullptr), "Native.onNativeNotify('e')");
}

TEST(QvAudioEditor, SignInEventsReachEveryOpenPageWithoutTheToken)
{
    using qv::oauth::CallbackEvent;
    EditorRig one;
    EditorRig two;
    QvAudioEditor& editor = one.make();
    two.make();
    // Builds the script expected for a failed sign-in, with the event's name as the result.
    const auto result = [](const char* text) {
        return "Native.onNativeNotify('authLoginResult', {\n   \"error\" : true,\n   \"result\" : \"" + std::string(text)
               + "\"\n}\n)";
    };
    struct Row {
        std::optional<std::string> token;
        std::optional<CallbackEvent> event;
        std::vector<std::string> scripts;
    };
    // A token alone decides success, and its text must not appear in the script. Failures go out
    // as authLoginResult with error true, while the start of the process is an authLoginEvent with
    // error false. The last three rows send nothing: success without a token, a value outside the
    // named events, and no event at all.
    const std::vector<Row> rows{
        {"account-token", CallbackEvent::success, {"Native.onNativeNotify('authLoginResult', {\n   \"error\" : false\n}\n)"}},
        {std::nullopt, CallbackEvent::oneInstanceStartTheProcess,
         {"Native.onNativeNotify('authLoginEvent', {\n   \"error\" : false,\n   \"result\" : "
          "\"oneInstanceStartTheProcess\"\n}\n)"}},
        {std::nullopt, CallbackEvent::redirectURIServerError, {result("redirectURIServerError")}},
        {std::nullopt, CallbackEvent::authStateMismatch, {result("authStateMismatch")}},
        {std::nullopt, CallbackEvent::accessTokenExchangeFail, {result("accessTokenExchangeFail")}},
        {std::nullopt, CallbackEvent::qvTokenExchangeFail, {result("qvTokenExchangeFail")}},
        {std::nullopt, CallbackEvent::serverClosedForWaitingTooLong, {result("serverClosedForWaitingTooLong")}},
        {std::nullopt, CallbackEvent::success, {}},
        {std::nullopt, static_cast<CallbackEvent>(7), {}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const auto& row : rows) {
        one.webview->clear();
        editor.oauthServiceCallback({row.token, row.event});
        EXPECT_EQ(one.webview->scripts(), row.scripts);
    }

    // Both editors are the service's delegates until they go.
    auto& service = Singleton<qv::oauth::LoginService>::GetInstance();
    one.webview->clear();
    two.webview->clear();
    // Raised on the shared service instead of on one editor, so both pages must get the same
    // script.
    service.onEvent(CallbackEvent::authStateMismatch);
    EXPECT_EQ(one.webview->scripts(), std::vector<std::string>{result("authStateMismatch")});
    EXPECT_EQ(two.webview->scripts(), one.webview->scripts());
    // Destroys the first editor, which has to leave the service's delegates on its way out;
    // otherwise the next event would still be sent to a dead object.
    one.processor.reset();
    two.webview->clear();
    service.onEvent(CallbackEvent::qvTokenExchangeFail);
    EXPECT_EQ(two.webview->scripts(), std::vector<std::string>{result("qvTokenExchangeFail")});
}

TEST(QvAudioEditor, BehaviourMessagesWaitForThePageThenGoThroughTheNotificationThread)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    editor.insertBehaviorMessage("preset.preset+", Json::Value());
    // The thread is made on demand, so its absence shows that the message was not queued for
    // later.
    EXPECT_EQ(editor.getNotifyThread(), nullptr) << "dropped before the page has loaded";

    // Marks the page as loaded and makes the hidden view visible. From here on messages are
    // accepted.
    editor.onPageLoaded(editor.getWebview(), "qvnative://page/index.html");
    EXPECT_TRUE(editor.pageLoaded());
    EXPECT_EQ(rig.webview->entries().back(), "visible");
    editor.insertBehaviorMessage("preset.preset+", Json::Value());
    ASSERT_NE(editor.getNotifyThread(), nullptr);
    // The script appears only while messages are being dispatched, so the test pumps instead of
    // checking at once.
    EXPECT_TRUE(pumpUntil([&] {
        return !rig.webview->scriptsStartingWith("Native.onNativeNotify('MIDIControlTriggered',").empty();
    }));
    // One, not two: the message dropped before loading is not delivered afterwards.
    EXPECT_EQ(rig.webview->scriptsStartingWith("Native.onNativeNotify('MIDIControlTriggered',").size(), 1u);
}

TEST(QvAudioEditor, MidiLearnReportsTheControllerAndClosesTheWindow)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    // A start time other than zero means that learning is on. The current time keeps the learning
    // window fresh, and a received controller sets it back to 0.
    rig.processor->midiProcessor().learnStartMs = juce::Time::currentTimeMillis();
    editor.handleMidiLearn(juce::MidiMessage::controllerEvent(1, 74, 100));
    // The page gets the controller's number, 74, not its value, 100.
    EXPECT_EQ(rig.webview->scripts().back(), "Native.onNativeNotify('MIDIControl.MIDILearnReceived', 74)");
    EXPECT_EQ(rig.processor->midiProcessor().learnStartMs.load(), 0);
}

TEST(QvAudioEditor, ControlChangesApplyWithoutALoadedPage)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    // No page yet: nothing to notify, but the change still reaches the chain
    // (and a chain without mapped effects simply has nothing to change).
    EXPECT_NO_THROW(editor.processMidiAndNotify(7, 100));
    EXPECT_EQ(editor.getNotifyThread(), nullptr);
    rig.processor->liveSigPathModel().m_liveSigPath = nullptr;
    // The missing chain is reported even though no page is loaded, which proves that the change is
    // applied before or apart from the notification.
    EXPECT_THROW(editor.processMidiAndNotify(7, 100), std::runtime_error);
    // Puts the engine's chain back so that the rig is torn down in its normal state.
    rig.processor->liveSigPathModel().m_liveSigPath = rig.processor->engine()->liveSigPath();
}

TEST(QvAudioEditor, FocusReloadsTheLibraryAndAMappingEditedWhileAway)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    MidiProcessor& midi = rig.processor->midiProcessor();
    const fs::path mapping = midi.path();
    fs::create_directories(mapping.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before it
    // is read.
    std::ofstream(mapping) << R"({"listen_channels": [1], "control_number": {"20": ["utility.tuner"]}})";
    midi.LoadSetting(mapping.string());
    // Kept so that a later edit can be given the same time stamp as the version already loaded.
    const auto stamp = fs::last_write_time(mapping);

    editor.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(rig.webview->scripts().back(), "Native.onNativeNotify('closePresetMenu')");

    // Edited, but with the same time stamp: not read again.
    std::ofstream(mapping) << R"({"listen_channels": [1], "control_number": {"21": ["utility.tuner"]}})";
    fs::last_write_time(mapping, stamp);
    // The call list is shared by all fake managers, so earlier loads have to be cleared before
    // counting.
    FakePresetMenuManager::calls().clear();
    editor.focusGained(juce::Component::focusChangedDirectly);
    // The library is loaded on focus regardless of the mapping's time stamp.
    EXPECT_EQ(FakePresetMenuManager::calls(), std::vector<std::string>{"load(false)"});
    EXPECT_EQ(midi.ccBehaviorNames(21).size(), 0u);

    // Edited while away: read again.
    fs::last_write_time(mapping, stamp + std::chrono::seconds(5));
    editor.focusGained(juce::Component::focusChangedDirectly);
    EXPECT_EQ(midi.ccBehaviorNames(21).size(), 1u);
    // The new mapping replaces the old one instead of being merged with it: 21 is there and 20 is
    // gone.
    EXPECT_EQ(midi.ccBehaviorNames(20).size(), 0u);
}

TEST(QvAudioEditor, ResizingStoresTheSizeInTheProcessorAndLogsTheChain)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    LogCapture log;
    editor.setSize(1280, 800);
    EXPECT_EQ(rig.processor->windowWidth, 1280);
    EXPECT_EQ(rig.processor->windowHeight, 800);
    EXPECT_EQ(rig.webview->entries().back(), "resize 1280x800");
    EXPECT_TRUE(log.contains("INFO|system|component name: QvAudioEditor, width: 1280, height: 800"));
    // The size also has to reach the saved state, or a reopened project would lose it.
    EXPECT_NE(rig.processor->stateText().find("\"windowWidth\" : 1280"), std::string::npos);
}

TEST(QvAudioEditor, TheMonitorTimerReappliesTheRuleOnlyWhenTheMonitorChanges)
{
    EditorRig rig;
    rig.make();
    rig.processor = std::make_unique<QvAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> window(rig.processor->createEditorIfNeeded());
    ASSERT_NE(window, nullptr);
    // A window that fits the new monitor keeps its size exactly: a saved
    // size opened again must not shrink by a pixel at every start.
    window->setSize(1440, 900);
    qv::ResizingHelper helper(*rig.processor);
    helper.timerCallback(); // 1920 x 1055 differs from the initial 1440 x 900
    // Running the rule on this size would give 1439 x 899, so an unchanged 1440 shows that it was
    // skipped.
    EXPECT_EQ(window->getWidth(), 1440);
    EXPECT_EQ(window->getHeight(), 900);
    // One too large for it is brought within the rule's bounds.
    window->setSize(2000, 1250);
    // Pretends that the last monitor was 1440 wide; otherwise the tick would see the same 1920 as
    // before and do nothing.
    helper.lastMonitorWidth = 1440;
    helper.timerCallback();
    const qv::EditorSize ruled = qv::editorSizeFor(2000.0f, 1250.0f, 1055, false);
    EXPECT_LT(ruled.width, 2000);
    EXPECT_EQ(window->getWidth(), ruled.width);
    // The editor inside the window has to follow the window's new size.
    EXPECT_EQ(rig.processor->editor()->component()->getWidth(), ruled.width);
    helper.timerCallback(); // same monitor: nothing
    EXPECT_EQ(window->getWidth(), ruled.width);
}

TEST(QvAudioEditor, ThePageAsksForAnEmptySizeAndGetsTheSmallestWindow)
{
    EditorRig rig;
    rig.make();
    rig.processor = std::make_unique<QvAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> window(rig.processor->createEditorIfNeeded());
    ASSERT_NE(window, nullptr);
    // With no width or height in the request both count as 0, and the rule's lower bound gives 719
    // x 449.
    EXPECT_EQ(rig.command("Native.PluginResizing", "{}"), "null\n");
    EXPECT_EQ(window->getWidth(), 719);
    EXPECT_EQ(window->getHeight(), 449);
    EXPECT_EQ(rig.processor->windowWidth, 719);
}

TEST(QvAudioEditor, DestroyingTheEditorStopsAnIdleNotificationThreadPromptlyAndInOrder)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    editor.onPageLoaded(editor.getWebview(), "");
    // An empty name is enough to start the notification thread; the pump below waits until its
    // script has arrived.
    editor.insertBehaviorMessage("", Json::Value());
    ASSERT_TRUE(pumpUntil([&] { return !rig.webview->scriptsStartingWith("Native.onNativeNotify('MIDIControlTriggered'").empty(); }));
    juce::Thread* thread = editor.getNotifyThread();
    ASSERT_TRUE(pumpUntil([&] { return thread->isThreadRunning(); }));
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    rig.processor.reset();
    // The thread has no work left, so the destructor must wake it instead of sitting out a long
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The view goes last, so nothing is sent to it after its end.
    EXPECT_EQ(rig.webview->entries().back(), "destroyed");
    EXPECT_TRUE(log.contains("DEBUG|system|QvAudioEditor destructor"));
}

} // namespace

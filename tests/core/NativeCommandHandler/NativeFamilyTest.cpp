/*
 * Drives four command families through one shared rig: a test sends a command such as
 * "Native.Alert" with JSON arguments and compares the reply, the log lines and the calls that
 * reach the test doubles. The fixture registers the handlers, and individual tests install
 * process-wide hooks for alerts, screens, file dialogs and the browser, which the fixture takes
 * out again. Commands that touch the editor, web view or file dialog are also sent from a worker
 * thread, to check that the work lands on the message thread and is done before the reply arrives.
 */
#include "FamilyRig.h"
#include "ProcessorFakes.h"
#include "RecordingWebview.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/FileSystemNativeCommandHandler.h"
#include "core/NativeCommandHandler/IPCNativeCommandHandler.h"
#include "core/NativeCommandHandler/MusicPageNativeCommandHandler.h"
#include "core/NativeCommandHandler/NativeDesktop.h"
#include "core/NativeCommandHandler/NativeNativeCommandHandler.h"
#include "core/WebView/ExternalBrowser.h"

#include <gtest/gtest.h>

#include <regex>

using qv::native_command_handler::styledText;

namespace {

// A processor whose host window is a plain editor, so the processor has an
// active window to resize.
class WindowedProcessor : public QvAudioProcessor {
public:
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor(*this); }
};

class NativeFamilies : public testing::Test {
protected:
    NativeFamilies()
    {
        // The second argument is the part of the command before the dot, so "Native.Alert" reaches
        // this handler. The exception test also walks the rig's families by these names.
        rig.add<NativeNativeCommandHandler>("Native");
        rig.add<FileSystemNativeCommandHandler>("FileSystem");
        rig.add<IPCNativeCommandHandler>("IPC");
        rig.add<MusicPageNativeCommandHandler>("MusicPage");
    }
    ~NativeFamilies() override
    {
        // The hooks are process-wide and their lambdas capture locals of the test body by
        // reference. Those locals are gone once the body ends, so a hook left in place would refer
        // to dead objects in the next test that reaches it.
        qv::native_desktop::setShowAlertForTesting(nullptr);
        qv::native_desktop::setScreenScalesForTesting(nullptr);
        qv::native_desktop::setChooseFilesForTesting(nullptr);
        qv::external_browser::setLauncherForTesting(nullptr);
    }

    // Declared before the rig, which receives its address: members are built in this order and
    // destroyed in reverse, so the web view outlives the rig.
    RecordingWebview webview;
    FamilyRig rig{nullptr, &webview};
};

} // namespace

TEST_F(NativeFamilies, FixedAndProcessWideAnswers)
{
    // A static value that nothing here restores, so it stays at 48000 for later tests in the same
    // process. The CurrentSampleRate row depends on it.
    QvAudioProcessor::currentSampleRate = 48000.0f;
    const struct {
        const char* command;
        const char* argumentText;
        // Compared as styled text, so key order, indentation, the closing newline and the number
        // form all count: the rate must come out as 48000.0, not 48000.
        const char* reply;
    } table[] = {
        {"Native.Is64bitCpuArch", "", "true\n"},
        {"Native.DefaultWindowSize", "", "{\n   \"height\" : 900,\n   \"width\" : 1440\n}\n"},
        {"Native.CurrentSampleRate", "", "48000.0\n"},
        {"Native.IsDebugLogEnabled", "", "false\n"},
        {"IPC.SavePreset", R"({"uuid": "X", "n": [1, 2]})", "{}\n"},
        {"IPC.SavePreset", "", "{}\n"},
        {"MusicPage.QueryByURL", R"({"url": "https://example.com"})", "null\n"},
    };
    // SavePreset has two rows because it must answer an empty object both with arguments and with
    // the empty text.
    for (const auto& row : table)
        EXPECT_EQ(styledText(rig.run(row.command, parseJson(row.argumentText))), row.reply) << row.command;
}

TEST_F(NativeFamilies, TablesHoldTheirCommandsUnderExactNames)
{
    const NativeNativeCommandHandler native;
    // The count and the ten names below work together: a command that is added without being
    // listed breaks the count, and one that is dropped or renamed breaks the lookup.
    EXPECT_EQ(native.commandCount(), 10u);
    for (const char* name : {"Alert", "WebviewInited", "LaunchInBrowser", "Is64bitCpuArch", "IsRetinaDisplay",
                             "MACAddress", "CurrentSampleRate", "IsDebugLogEnabled", "DefaultWindowSize",
                             "PluginResizing"})
        EXPECT_TRUE(native.hasCommand(name)) << name;
    EXPECT_EQ(FileSystemNativeCommandHandler().commandCount(), 1u);
    EXPECT_TRUE(FileSystemNativeCommandHandler().hasCommand("showMultipleFileChooser"));
    EXPECT_TRUE(IPCNativeCommandHandler().hasCommand("SavePreset"));
    EXPECT_TRUE(MusicPageNativeCommandHandler().hasCommand("QueryByURL"));
}

TEST_F(NativeFamilies, SavePresetLogsItsArgumentsAndSavesNothing)
{
    LogCapture log;
    rig.run("IPC.SavePreset", parseJson(R"({"uuid": "A"})"));
    // The label says uuid, but what follows it is the whole argument object in styled form, not
    // just the value "A".
    EXPECT_TRUE(log.contains("DEBUG|nativecmd|uuid = {\n   \"uuid\" : \"A\"\n}\n"));
}

TEST_F(NativeFamilies, RetinaWhenAnyScreenIsScaledAboveOne)
{
    // No answer at all and an empty list of screens both count as not retina. A scale of exactly
    // 1.0 is not enough, while one scaled screen among several is, as in 1.0 and 2.0.
    const struct {
        std::optional<std::vector<double>> scales;
        bool retina;
    } table[] = {
        {std::nullopt, false},
        {std::vector<double>{}, false},
        {std::vector<double>{1.0}, false},
        {std::vector<double>{1.0, 2.0}, true},
        {std::vector<double>{1.5}, true},
    };
    for (const auto& row : table) {
        // Captures the row by reference, which holds only for this pass of the loop; the next pass
        // replaces the hook and the fixture removes the last one.
        qv::native_desktop::setScreenScalesForTesting([&] { return row.scales; });
        // One capture for each row keeps its log lines apart from those of the other rows, since
        // several rows expect the same text.
        LogCapture log;
        EXPECT_EQ(rig.run("Native.IsRetinaDisplay"), row.retina);
        EXPECT_TRUE(log.contains(std::string("DEBUG|system|IsRetinaDisplay: ") + (row.retina ? "true\n" : "false\n")));
    }
}

TEST_F(NativeFamilies, MacAddressIsSixLowerCaseBytesOrNullWithTheReason)
{
    LogCapture log;
    // No hook replaces this lookup, so the machine running the test decides which branch is
    // checked. A string must be five pairs of lower-case hex digits with colons and a sixth pair,
    // such as 0a:1b:2c:3d:4e:5f; with any other reply, exactly one error line must give the
    // reason.
    const Json::Value reply = rig.run("Native.MACAddress");
    if (reply.isString())
        EXPECT_TRUE(std::regex_match(reply.asString(), std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << reply;
    else
        EXPECT_EQ(log.startingWith("ERROR|system|No MAC address found, reason: ").size(), 1u);
}

TEST_F(NativeFamilies, AlertShowsTheMessageOverTheEditorAndAnswersNull)
{
    juce::Component parent;
    // The component set here is the one the alert must receive as its parent, which the check on
    // the first alert compares by address.
    rig.editor.parent = &parent;
    std::vector<std::pair<std::string, juce::Component*>> shown;
    qv::native_desktop::setShowAlertForTesting(
        [&](const std::string& message, juce::Component* p) { shown.emplace_back(message, p); });
    EXPECT_TRUE(rig.run("Native.Alert", parseJson(R"({"message": "Saved."})")).isNull());
    // A missing message and a message that is an object do not suppress the alert: it is still
    // shown, with empty text. That is why three alerts are expected from three commands.
    EXPECT_TRUE(rig.run("Native.Alert", parseJson("{}")).isNull());
    EXPECT_TRUE(rig.run("Native.Alert", parseJson(R"({"message": {"nested": 1}})")).isNull());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::make_pair(std::string("Saved."), &parent));
    EXPECT_EQ(shown[1].first, "");
    EXPECT_EQ(shown[2].first, "");
}

TEST_F(NativeFamilies, LaunchInBrowserOpensOnlyWebAndMailAddressesWithoutAShell)
{
    std::vector<std::vector<std::string>> launched;
    // Stands in for starting a process and reports success, so no browser opens and the argument
    // list can be inspected.
    qv::external_browser::setLauncherForTesting([&](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    });
    // The scheme alone does not decide: the https address with $( ) in it is refused as well. An
    // object holding a url is refused too, because the command takes the address itself as a
    // string. The two rows with the x delimiter need it because their text contains a parenthesis
    // followed by a quote, which would end a plain raw string.
    const struct {
        const char* argumentText;
        bool opened;
    } table[] = {
        {R"("https://example.com/help?a=1&b=2")", true},
        {R"("mailto:support@example.com")", true},
        {R"("file:///etc/passwd")", false},
        {R"x("javascript:alert(1)")x", false},
        {R"x("https://example.com/$(touch x)")x", false},
        {R"({"url": "https://example.com"})", false},
        {"", false},
    };
    for (const auto& row : table) {
        // Cleared for each row so the count below speaks for this address alone.
        launched.clear();
        // The reply is null whether or not the address was opened, so only the recorded launches
        // tell the two cases apart.
        EXPECT_TRUE(rig.run("Native.LaunchInBrowser", parseJson(row.argumentText)).isNull()) << row.argumentText;
        ASSERT_EQ(launched.size(), row.opened ? 1u : 0u) << row.argumentText;
        // The program and the address must be two separate arguments. The & in the first row
        // therefore reaches the browser as part of the address and is never read as shell syntax.
        if (row.opened)
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", parseJson(row.argumentText).asString()}));
    }
}

TEST_F(NativeFamilies, WebviewInitedShowsTheWebViewOnTheMessageThread)
{
    // Sent from a worker, so the visibility change can only be on the message thread if the
    // command was handed over to it.
    EXPECT_TRUE(rig.runFromWorker("Native.WebviewInited").isNull());
    ASSERT_EQ(webview.visibility.size(), 1u);
    EXPECT_TRUE(webview.visibility[0].visible);
    EXPECT_TRUE(webview.visibility[0].onMessageThread);
    // The editor records the name of each command handed to it, which shows that this one went
    // through the editor exactly once.
    EXPECT_EQ(rig.editor.dispatched, (std::vector<std::string>{"Native.WebviewInited"}));
}

TEST_F(NativeFamilies, PluginResizingResizesTheHostWindowOnTheMessageThreadBeforeItReturns)
{
    WindowedProcessor processor;
    // Gives the processor its active window, the one the resize must find. The caller owns it,
    // hence the delete further down.
    juce::AudioProcessorEditor* window = processor.createEditorIfNeeded();
    ASSERT_NE(window, nullptr);
    rig.processor = &processor;

    // Each coordinate is read on its own as a whole number, and one that is missing, not a number
    // or out of range becomes 0 without affecting the other. In the last row 1e12 does not fit a
    // 32-bit int and gives 0, while 700.9 is cut to 700. A zero size is still passed on as a
    // resize.
    const struct {
        const char* argumentText;
        float width;
        float height;
    } table[] = {
        {R"({"x": 1440, "y": 900})", 1440.0f, 900.0f},
        {"{}", 0.0f, 0.0f},
        {R"({"x": "wide", "y": 700})", 0.0f, 700.0f},
        {R"({"x": 1e12, "y": 700.9})", 0.0f, 700.0f},
    };
    for (const auto& row : table) {
        // Emptied for each row so that exactly one entry proves one resize for one command.
        rig.editor.sizes.clear();
        EXPECT_TRUE(rig.runFromWorker("Native.PluginResizing", parseJson(row.argumentText)).isNull());
        // The worker has returned: the resize has already happened.
        ASSERT_EQ(rig.editor.sizes.size(), 1u) << row.argumentText;
        EXPECT_EQ(rig.editor.sizes[0].window, window);
        EXPECT_EQ(rig.editor.sizes[0].width, row.width) << row.argumentText;
        EXPECT_EQ(rig.editor.sizes[0].height, row.height) << row.argumentText;
    }
    // Must go before the processor it belongs to. Deleting it here also sets up the last check:
    // rig.processor still points at the processor, which now has no window.
    delete window;

    // Without a host window there is nothing to resize.
    rig.editor.sizes.clear();
    EXPECT_TRUE(rig.runFromWorker("Native.PluginResizing", parseJson(R"({"x": 1, "y": 1})")).isNull());
    EXPECT_TRUE(rig.editor.sizes.empty());
}

TEST_F(NativeFamilies, FileChooserRunsOnceOnTheMessageThreadAndAnswersTheChosenPaths)
{
    struct Call {
        std::string title;
        juce::File start;
        std::string filter;
        bool onMessageThread;
    };
    std::vector<Call> calls;
    // The hook reads this variable by reference, so assigning to it later changes what the dialog
    // returns without installing a new hook. A list means the dialog was confirmed, even an empty
    // one, and no value means it was cancelled.
    std::optional<std::vector<std::string>> answer =
        std::vector<std::string>{"/home/u/a.wav", "/home/u/b c.wav", "/home/u/d.wav"};
    qv::native_desktop::setChooseFilesForTesting(
        [&](const std::string& title, const juce::File& start, const std::string& filter) {
            // The thread is noted at the moment of the call, as the check itself runs later on the
            // test's own thread.
            calls.push_back({title, start, filter, juce::MessageManager::existsAndIsCurrentThread()});
            return answer;
        });
    const juce::File documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);

    LogCapture log;
    // No filePath is given here, so the dialog must start in the documents folder. The filter must
    // reach it unchanged, including both patterns.
    Json::Value reply = rig.runFromWorker("FileSystem.showMultipleFileChooser", parseJson(R"({"filter": "*.wav;*.aif"})"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Choose file to open");
    EXPECT_EQ(calls[0].start, documents);
    EXPECT_EQ(calls[0].filter, "*.wav;*.aif");
    EXPECT_TRUE(calls[0].onMessageThread);
    EXPECT_EQ(styledText(reply), "[ \"/home/u/a.wav\", \"/home/u/b c.wav\", \"/home/u/d.wav\" ]\n");
    EXPECT_EQ(log.startingWith("DEBUG|fileIO|files: ").size(), 1u);

    // A start path: absolute ones are taken, anything else starts in the
    // documents folder.
    answer = std::vector<std::string>{};
    rig.run("FileSystem.showMultipleFileChooser", parseJson(R"({"filePath": "/tmp"})"));
    rig.run("FileSystem.showMultipleFileChooser", parseJson(R"({"filePath": "relative/x"})"));
    rig.run("FileSystem.showMultipleFileChooser", parseJson(R"({"filePath": ""})"));
    // The calls add up over the whole test: index 0 is the one above, and 1 to 3 are the absolute,
    // the relative and the empty path in that order.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].start, juce::File("/tmp"));
    EXPECT_EQ(calls[2].start, documents);
    EXPECT_EQ(calls[3].start, documents);

    // Cancelled: no reply and one error line with the start path.
    answer = std::nullopt;
    // A new capture keeps the lines of the earlier, successful calls out of this check.
    LogCapture cancelled;
    reply = rig.runFromWorker("FileSystem.showMultipleFileChooser", parseJson(R"({"filePath": "/tmp"})"));
    EXPECT_TRUE(reply.isNull());
    // Matching on the bare ERROR prefix means that an error line of any other category would fail
    // the comparison too.
    EXPECT_EQ(cancelled.startingWith("ERROR|"), std::vector<std::string>{"ERROR|fileIO|fail to open FileChooser: /tmp"});
}

TEST_F(NativeFamilies, ArgumentsOfAnyJsonTypeNeverLetAnExceptionOut)
{
    // Harmless hooks come first, because the loop below really runs the commands and would
    // otherwise open alerts, file dialogs and a browser.
    qv::native_desktop::setShowAlertForTesting([](const std::string&, juce::Component*) {});
    qv::native_desktop::setScreenScalesForTesting([] { return std::optional<std::vector<double>>{}; });
    qv::native_desktop::setChooseFilesForTesting(
        [](const std::string&, const juce::File&, const std::string&) { return std::nullopt; });
    qv::external_browser::setLauncherForTesting([](const std::vector<std::string>&) { return true; });
    // The texts cover each JSON type at the top level, wrong types under the keys the commands
    // read, and text that does not parse. The numbers 2147483648 and -2147483649 lie one step
    // outside the 32-bit int range at either end, where a plain conversion to int would fail.
    const char* arguments[] = {
        "",
        "null",
        "7",
        "-1e300",
        "true",
        R"("text")",
        "[1, [2], {}]",
        R"({"message": [1], "x": {}, "y": "9", "filePath": 5, "filter": null, "url": []})",
        R"({"x": 1e300, "y": -1e300, "message": 12, "filePath": true})",
        R"({"x": 2147483648, "y": -2147483649})",
        "{bad json",
    };
    LogCapture log;
    for (const auto& [family, handler] : rig.families)
        for (const char* name : {"Alert", "WebviewInited", "LaunchInBrowser", "Is64bitCpuArch", "IsRetinaDisplay",
                                 "MACAddress", "CurrentSampleRate", "IsDebugLogEnabled", "DefaultWindowSize",
                                 "PluginResizing", "showMultipleFileChooser", "SavePreset", "QueryByURL"}) {
            // The list mixes the names of all the families, so each handler is asked only for the
            // ones it holds.
            if (!handler->hasCommand(name))
                continue;
            for (const char* text : arguments) {
                Json::Value reply;
                EXPECT_NO_THROW(reply = rig.run(family + "." + name, parseJson(text))) << family << "." << name << " " << text;
                // Not throwing is only part of the check: a reply with an error member, or a "cmd
                // failed." line in the log, also counts as a failure. isObject comes first because
                // isMember may only be asked of an object or null.
                EXPECT_FALSE(reply.isObject() && reply.isMember("error")) << family << "." << name << " " << text;
            }
        }
    EXPECT_TRUE(log.startingWith("ERROR|nativecmd|cmd failed.").empty());
}

TEST_F(NativeFamilies, ManyRequestsWaitingForTheMessageThreadAllComplete)
{
    WindowedProcessor processor;
    juce::AudioProcessorEditor* window = processor.createEditorIfNeeded();
    rig.processor = &processor;
    constexpr int kRequests = 24;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    // Even numbers resize and odd ones show the web view, so 0 to 23 gives 12 of each. The lambda
    // takes i by value because the loop changes it while the threads are running.
    for (int i = 0; i < kRequests; ++i)
        workers.emplace_back([&, i] {
            Json::Value args;
            args["x"] = 1000 + i;
            args["y"] = 600;
            Json::Value result;
            // Called directly on the worker, which stays blocked here until the message thread has
            // done the work. Arguments and result are locals of the thread, so no two requests
            // share them.
            rig.dispatch(i % 2 == 0 ? "Native.PluginResizing" : "Native.WebviewInited", args, result);
            ++finished;
        });
    // This thread is the message thread the workers wait for, so it has to pump messages before it
    // joins them. Joining first would leave both sides waiting forever.
    EXPECT_TRUE(FamilyRig::pumpUntil([&] { return finished.load() == kRequests; }));
    for (auto& worker : workers)
        worker.join();
    // Read only after the joins, when no worker can still cause a change. A lost or doubled
    // request would show in one of the two counts.
    EXPECT_EQ(rig.editor.sizes.size(), static_cast<std::size_t>(kRequests / 2));
    EXPECT_EQ(webview.visibility.size(), static_cast<std::size_t>(kRequests / 2));
    delete window;
}

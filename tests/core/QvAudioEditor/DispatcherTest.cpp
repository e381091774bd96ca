/*
 * Sends command text through the editor's dispatcher and checks the reply, the log and what the
 * fake page receives. A command is split at its first dot into a family and a name, the argument
 * text is parsed as JSON, and the handler's result goes back as styled JSON text. A table covers
 * routing and failures, partly with a family made for the tests; other tests cover built-in
 * commands, the hop from a worker to the message thread, and a factory reset. Some effects arrive
 * later on the message thread, so those tests pump it before they look.
 */
#include "EditorRig.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/NativeCommandHandler.h"
#include "core/ProductConstant.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A family that answers with what it received, throws on demand and runs
// one command on the message thread.
class TestFamily : public NativeCommandHandler {
public:
    TestFamily()
        : NativeCommandHandler({
              {"echo",
               [](NativeContext& ctx) {
                   ctx.result["command"] = ctx.command;
                   ctx.result["args"] = ctx.args;
               }},
              {"a.b", [](NativeContext& ctx) { ctx.result = "two dots"; }},
              {"throw", [](NativeContext&) { throw std::runtime_error("bad argument"); }},
              {"onMessageThread",
               [](NativeContext& ctx) {
                   // Is false on a worker thread, where the command is run again on the message
                   // thread; leaving at once keeps this first run from setting a result of its
                   // own.
                   if (!qv::native_command_handler::runsOnMessageThread(ctx, "Test"))
                       return;
                   ctx.result = juce::MessageManager::existsAndIsCurrentThread();
               }},
          })
    {
    }
};

struct DispatchCase {
    const char* cmd;
    const char* p;
    const char* reply;
    const char* logLine; // a line the command leaves, "" for none
};

class Dispatcher : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatcher, SplitsAtTheFirstDotAndAnswersEveryRequest)
{
    const DispatchCase& c = GetParam();
    EditorRig rig;
    rig.make().commandFamilies["Test"] = std::make_unique<TestFamily>();
    LogCapture log;
    EXPECT_EQ(rig.command(c.cmd, c.p), c.reply);
    if (*c.logLine != '\0')
        EXPECT_TRUE(log.contains(c.logLine)) << testing::PrintToString(log.lines());
}

// Names are matched by case: Native.DefaultWindowSize answers while native.DefaultWindowSize finds
// no family. An unknown name in a known family logs a warning, an unknown family an error, and
// both reply null. Only the first dot splits, so Test.a.b runs a.b in Test.
INSTANTIATE_TEST_SUITE_P(
    Table, Dispatcher,
    testing::Values(
        DispatchCase{"Test.echo", "{}", "{\n   \"args\" : {},\n   \"command\" : \"echo\"\n}\n",
                     "DEBUG|nativecmd|!!! cmd = Test.echo"},
        DispatchCase{"Test.a.b", "", "\"two dots\"\n", ""},
        // The reader's own verdict is ignored: the command runs with what it
        // built before it stopped.
        DispatchCase{"Test.echo", "{\"x\": [1, ",
                     "{\n   \"args\" : {\n      \"x\" : [ 1, null ]\n   },\n   \"command\" : \"echo\"\n}\n", ""},
        DispatchCase{"Native.NoSuch", "{}", "null\n", "WARN|nativecmd|cmd not found. NoSuch"},
        DispatchCase{"Native.", "", "null\n", "WARN|nativecmd|cmd not found. "},
        DispatchCase{"Native.ReloadWebView", "", "null\n", "WARN|nativecmd|cmd not found. ReloadWebView"},
        DispatchCase{"native.DefaultWindowSize", "", "null\n", "ERROR|nativecmd|un-handle cmd = native.DefaultWindowSize"},
        DispatchCase{"Native.DefaultWindowSize", "", "{\n   \"height\" : 900,\n   \"width\" : 1440\n}\n",
                     "DEBUG|nativecmd|!!! cmd = Native.DefaultWindowSize"},
        DispatchCase{"reloadwebview", "", "null\n", "ERROR|nativecmd|un-handle cmd = reloadwebview"},
        DispatchCase{"dsp.getInfo", "", "null\n", "ERROR|nativecmd|un-handle cmd = dsp.getInfo"},
        DispatchCase{".ReloadWebView", "", "null\n", "ERROR|nativecmd|un-handle cmd = .ReloadWebView"},
        DispatchCase{"NoDot", "", "null\n", "ERROR|nativecmd|un-handle cmd = NoDot"},
        DispatchCase{"Test.throw", "", "{\n   \"error\" : \"bad argument\"\n}\n", ""},
        DispatchCase{"Console.Log", R"({"type": "JS_Qv_ERR", "message": "page failed"})", "null\n",
                     "ERROR|system|page failed"},
        DispatchCase{"Console.Log", R"({"message": 5})", "null\n", "DEBUG|system|5"},
        DispatchCase{"Console.Log", R"({"type": "JS_Qv_LOG", "message": {"a": 1}})", "null\n",
                     "DEBUG|system|{\"a\":1}"}));

TEST(DispatcherLog, SkipsTheArrivalLineOfItsQuietCommandsAndUnknownConsoleTypes)
{
    EditorRig rig;
    rig.make();
    LogCapture log;
    rig.command("LiveSigPath.GetFxRealTimeData", "{}");
    rig.command("Console.Log", R"({"type": "other", "message": "hidden"})");
    EXPECT_TRUE(log.startingWith("DEBUG|nativecmd|!!! cmd").empty());
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
}

TEST(DispatcherBuiltIns, DspInfoReportsTheLibrarysBuildAndThePluginMode)
{
    EditorRig rig;
    rig.make();
    Json::Value reply;
    std::istringstream(rig.command("DSP.getInfo")) >> reply;
    EXPECT_EQ(reply.getMemberNames(), (std::vector<std::string>{"date", "revision", "run_mode", "time"}));
    EXPECT_EQ(reply["run_mode"], "plugin");
    EXPECT_FALSE(reply["date"].asString().empty());
}

TEST(DispatcherBuiltIns, ReloadWebViewReloadsOnTheMessageThread)
{
    EditorRig rig;
    rig.make();
    std::thread request([&] { rig.command("ReloadWebView"); });
    // Joining before pumping works because the command does not wait for the message thread; the
    // reload arrives there later.
    request.join();
    EXPECT_TRUE(pumpUntil([&] { return rig.webview->has("reload"); }));
}

TEST(DispatcherThreads, AWorkerThreadCommandRunsOnceMoreOnTheMessageThreadAndReturnsItsReply)
{
    EditorRig rig;
    rig.make().commandFamilies["Test"] = std::make_unique<TestFamily>();
    LogCapture log;
    std::string reply;
    std::atomic<bool> done{false};
    std::thread request([&] {
        reply = rig.command("Test.onMessageThread");
        done = true;
    });
    // The worker waits for its second run on this thread, so the loop must be pumped before the
    // join; joining first would block both. The reply is read only after the join, when the worker
    // has finished writing it.
    pumpUntil([&] { return done.load(); });
    request.join();
    EXPECT_EQ(reply, "true\n");
    EXPECT_EQ(log.startingWith("DEBUG|nativecmd|!!! cmd = Test.onMessageThread").size(), 2u);
}

TEST(DispatcherBuiltIns, ResetToFactoryDefaultResetsEveryPartBeforeItLoadsTheDefaultPreset)
{
    EditorRig rig;
    rig.make();
    QvAudioProcessor& processor = *rig.processor;
    LiveSigPathModel& live = processor.liveSigPathModel();
    {
        // The edit mutex covers the tempo change and is released with this scope, before the reset
        // command runs.
        std::lock_guard edit(live.editMutex());
        processor.bpmManager().lock()->setHostMode(processor.engine());
    }
    // The parts are first moved off their defaults, or the checks after the reset would pass
    // without it.
    live.quickSnapSlots[3] = "snap";
    processor.appModel().bottomBar()->noiseGate().setEnabled(true);
    processor.engine()->input()->setParam(2, 0.9f);
    tarn_settings::save({{"paymentMode", "Staging"}});
    // The condition is never true, so this just pumps for 50 ms. It lets events from the setup
    // arrive and be cleared, so that what is found later comes from the reset.
    pumpUntil([] { return false; }, 50);
    rig.webview->clear();
    LogCapture log;

    const std::string reply = rig.command("ResetToFactoryDefault");

    // The test resources hold no factory default preset.
    EXPECT_EQ(reply, "{\n   \"error\" : \"MISSING_DEFAULT_PRESET\",\n   \"success\" : false\n}\n");
    EXPECT_TRUE(log.contains("ERROR||ResetToFactoryDefault: Failed to load bundle default preset."));
    EXPECT_EQ(processor.bpmManager().lock()->mode, BpmManager::Mode::preset);
    EXPECT_TRUE(live.quickSnapSlots[3].isNull());
    // The empty slots must reach the file too, not just memory: eight entries, each null.
    std::ifstream snaps(product_constant::docPath() / ".quick_snap");
    Json::Value written;
    snaps >> written;
    ASSERT_TRUE(written.isArray());
    EXPECT_EQ(written.size(), 8u);
    for (const auto& slot : written)
        EXPECT_TRUE(slot.isNull());
    EXPECT_TRUE(tarn_settings::load().is_null());
    EXPECT_EQ(processor.appModel().bottomBar()->noiseGate().state(), NoiseGateModel::State::Off);
    // The input parameter was moved to 0.9 above and is back at the 0.5 of a new processor,
    // although the preset could not be loaded.
    EXPECT_FLOAT_EQ(processor.engine()->input()->paramValue(2), 0.5f);
    EXPECT_TRUE(pumpUntil([&] {
        return !rig.webview->scriptsStartingWith("Native.onNativeNotify('AudioProcessorManager.BpmChanged'").empty() &&
               !rig.webview->scriptsStartingWith("Native.onNativeNotify('LiveSigPath.UndoRedoCounts', "
                                                 "{\"redo\":0,\"undo\":0})")
                    .empty();
    }));
    // A failed reset does not reload the page.
    EXPECT_FALSE(rig.webview->has("reload"));
}

TEST(DispatcherBuiltIns, ResetInPresetModeSendsNoTempoEvent)
{
    EditorRig rig;
    rig.make();
    pumpUntil([] { return false; }, 50);
    rig.webview->clear();
    rig.command("ResetToFactoryDefault");
    // An event that must not come cannot be waited for, so the loop runs a fixed 100 ms before the
    // check. The tempo was in preset mode already, so the reset has no change to report.
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(rig.webview->scriptsStartingWith("Native.onNativeNotify('AudioProcessorManager.BpmChanged'").empty());
}

} // namespace

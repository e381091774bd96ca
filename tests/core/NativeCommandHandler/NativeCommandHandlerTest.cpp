/*
 * Checks the dispatching that command families share, using a small probe family in place of a
 * real one. A command is looked up by exact name, runs against a context that carries its
 * arguments and result, and has its exceptions turned into an error reply. Commands that must run
 * on the message thread are sent there from a worker, which waits for the reply; the tests cover
 * both a finished run and an editor destroyed during the wait. The last test checks which command
 * flags make the processor notify its host.
 */
#include "FamilyRig.h"
#include "ProcessorFakes.h"

#include "support/LogCapture.h"

#include "core/Processor/QvAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using qv::native_command_handler::handlerCommandFlags;
using qv::native_command_handler::runsOnMessageThread;

namespace {

// Each command isolates one aspect of dispatching: passing arguments, leaving the result
// untouched, seeing its own name, a dot within a name, throwing, and changing threads.
class ProbeFamily : public NativeCommandHandler {
public:
    ProbeFamily()
        : NativeCommandHandler({
              {"Echo", [](NativeContext& ctx) { ctx.result = ctx.args; }},
              {"Silent", [](NativeContext&) {}},
              {"Name", [](NativeContext& ctx) { ctx.result = ctx.command; }},
              {"Two.Parts", [](NativeContext& ctx) { ctx.result = "two parts"; }},
              // A text where a number is expected: the JSON library throws.
              {"Number", [](NativeContext& ctx) { ctx.result = ctx.args["x"].asInt() + 1; }},
              {"OnMessageThread",
               [this](NativeContext& ctx) {
                   // On a worker this returns false after the command has been run again on the
                   // message thread, with that run's reply already in the context. The handler has
                   // to return at once, or the work would be done twice and the reply overwritten.
                   if (!runsOnMessageThread(ctx, "Probe"))
                       return;
                   ++messageThreadRuns;
                   Json::Value reply;
                   reply["onMessageThread"] = juce::MessageManager::existsAndIsCurrentThread();
                   reply["x"] = ctx.args["x"];
                   ctx.result = reply;
               }},
          })
    {
    }
    // Counts just the passes that get beyond the thread check, so a worker call adds one and not
    // two.
    std::atomic<int> messageThreadRuns{0};
};

// One lookup case; the reply is compared as text, so null and an empty object stay distinct.
struct Lookup {
    const char* command;
    const char* argumentText;
    const char* reply; // styled-writer text of the reply
    const char* warning; // expected WARN line, or null
};

} // namespace

TEST(NativeCommandHandler, LooksCommandsUpExactlyAndWarnsAboutUnknownNames)
{
    // The family name ends at the first dot and the rest is the command, so "Two.Parts" is found
    // whole, "Echo.More" is not cut down to "Echo", and "Probe." looks up an empty name. An
    // unknown command answers null and logs one warning.
    const Lookup table[] = {
        {"Probe.Echo", R"({"a": 1})", "{\n   \"a\" : 1\n}\n", nullptr},
        {"Probe.Silent", R"({"a": 1})", "null\n", nullptr},
        {"Probe.Two.Parts", "", "\"two parts\"\n", nullptr},
        {"Probe.echo", "", "null\n", "WARN|nativecmd|cmd not found. echo"},
        {"Probe.ECHO", "", "null\n", "WARN|nativecmd|cmd not found. ECHO"},
        {"Probe.", "", "null\n", "WARN|nativecmd|cmd not found. "},
        {"Probe.Echo.More", "", "null\n", "WARN|nativecmd|cmd not found. Echo.More"},
    };
    FamilyRig rig;
    rig.add<ProbeFamily>("Probe");
    for (const Lookup& row : table) {
        // A new capture for each row keeps one row's warning out of the next row's check.
        LogCapture log;
        const Json::Value reply = rig.run(row.command, parseJson(row.argumentText));
        EXPECT_EQ(Json::StyledWriter().write(reply), row.reply) << row.command;
        const auto warnings = log.startingWith("WARN|");
        if (row.warning != nullptr)
            EXPECT_EQ(warnings, std::vector<std::string>{row.warning}) << row.command;
        else
            EXPECT_TRUE(warnings.empty()) << row.command;
    }
    // The command sees its name without the family prefix.
    EXPECT_EQ(rig.run("Probe.Name").asString(), "Name");
}

TEST(NativeCommandHandler, ACommandThatThrowsAnswersAnErrorInsteadOfLeakingTheException)
{
    FamilyRig rig;
    rig.add<ProbeFamily>("Probe");
    LogCapture log;
    Json::Value reply;
    EXPECT_NO_THROW(reply = rig.run("Probe.Number", parseJson(R"({"x": "seven"})")));
    ASSERT_TRUE(reply.isObject());
    // The wording comes from the exception, so the test asks just for some text and not for a
    // fixed message.
    EXPECT_TRUE(reply["error"].isString());
    EXPECT_FALSE(reply["error"].asString().empty());
    const auto errors = log.startingWith("ERROR|nativecmd|cmd failed. Number: ");
    EXPECT_EQ(errors.size(), 1u);
    // The same command with the right type works.
    EXPECT_EQ(rig.run("Probe.Number", parseJson(R"({"x": 6})")).asInt(), 7);
}

TEST(NativeCommandHandler, AWorkerThreadCommandRunsOnceMoreOnTheMessageThreadAndReturnsThatReply)
{
    FamilyRig rig;
    auto& probe = rig.add<ProbeFamily>("Probe");
    const Json::Value reply = rig.runFromWorker("Probe.OnMessageThread", parseJson(R"({"x": 42})"));
    EXPECT_EQ(reply["onMessageThread"], true);
    EXPECT_EQ(reply["x"], 42);
    // The worker's own pass stopped at the thread check, so the body ran once.
    EXPECT_EQ(probe.messageThreadRuns.load(), 1);
    EXPECT_EQ(rig.editor.dispatched, (std::vector<std::string>{"Probe.OnMessageThread"}));

    // On the message thread itself the command does its work directly.
    const Json::Value direct = rig.run("Probe.OnMessageThread", parseJson(R"({"x": 1})"));
    EXPECT_EQ(direct["onMessageThread"], true);
    EXPECT_EQ(probe.messageThreadRuns.load(), 2);
    // The direct call is recorded as a single dispatch too, which shows that it was not sent round
    // a second time.
    EXPECT_EQ(rig.editor.dispatched.size(), 2u);
}

TEST(NativeCommandHandler, AMessageThreadRunForAnEditorThatIsGoneIsDroppedAndTheWaitEnds)
{
    // Held by pointer so that the rig and its editor can be destroyed while the worker is still
    // waiting.
    auto rig = std::make_unique<FamilyRig>();
    rig->add<ProbeFamily>("Probe");
    Json::Value result;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        static const std::string name = "OnMessageThread";
        const Json::Value args;
        // No processor is needed, as the probe reads just its arguments. The editor is what the
        // message thread run is tied to.
        NativeContext ctx{nullptr, &rig->editor, nullptr, name, args, result};
        rig->families["Probe"]->processCommand(ctx);
        finished = true;
    });
    // The task is posted but the message loop has not run it yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Nothing pumps the message loop during the sleep, so the worker has to be waiting still.
    EXPECT_FALSE(finished.load());
    rig.reset();
    // Pumping lets the queued task run. It finds its editor gone, skips the command and releases
    // the worker.
    EXPECT_TRUE(FamilyRig::pumpUntil([&] { return finished.load(); }));
    worker.join();
    // Read after the join, when the worker can no longer write to it. Null shows that the command
    // body did not run.
    EXPECT_TRUE(result.isNull());
}

namespace {

// Keeps a copy of each change notice so that its flags can be checked after the call.
class ChangeRecorder : public juce::AudioProcessorListener {
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        changes.push_back(details);
    }
    std::vector<ChangeDetails> changes;
};

} // namespace

TEST(NativeCommandHandler, HostIsToldOfAStateChangeOnlyWithBitZero)
{
    QvAudioProcessor processor;
    ChangeRecorder recorder;
    processor.addListener(&recorder);
    static const std::string name = "X";
    const Json::Value args;
    Json::Value result;
    // The flags concern the processor alone, so the context has no editor.
    NativeContext ctx{&processor, nullptr, nullptr, name, args, result};

    handlerCommandFlags(ctx, qv::native_command_handler::CommandFlags{0});
    EXPECT_TRUE(recorder.changes.empty());

    handlerCommandFlags(ctx, qv::native_command_handler::PluginStateChanged);
    ASSERT_EQ(recorder.changes.size(), 1u);
    const auto& details = recorder.changes[0];
    // The notice names parameters, program and other state as changed but leaves latency out.
    EXPECT_FALSE(details.latencyChanged);
    EXPECT_TRUE(details.parameterInfoChanged);
    EXPECT_TRUE(details.programChanged);
    EXPECT_TRUE(details.nonParameterStateChanged);
    // The processor keeps a plain pointer to its listener, and the recorder, declared later, is
    // destroyed first.
    processor.removeListener(&recorder);
}

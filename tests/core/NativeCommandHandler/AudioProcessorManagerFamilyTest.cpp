/*
 * Runs the native commands of the AudioProcessorManager family against a real processor and checks
 * their replies, log lines and side effects. Each command goes through the rig as a name with JSON
 * arguments, and its answer is compared as compact JSON text. Effects outside the reply are seen
 * through a host listener, a recording web view and a fake editor that keeps settled promises and
 * scripts. Work that arrives through the message thread needs the message loop pumped before it
 * can be checked. Several tests build on the state left by their earlier commands, so the order of
 * their steps matters.
 */
#include "DetectionFakes.h"
#include "FamilyRig.h"
#include "ProcessorFakes.h"
#include "RecordingWebview.h"
#include "TemporaryHome.h"

#include "support/LogCapture.h"

#include "core/BuildSettings.h"
#include "core/NativeCommandHandler/AudioProcessorManagerNativeCommandHandler.h"
#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"
#include "core/ProductConstant.h"
#include "core/Settings.h"
#include "core/UserSetting.h"

#include <gtest/gtest.h>

#include <regex>

using namespace std::chrono_literals;
using qv::native_command_handler::styledText;
namespace fs = std::filesystem;
using testfiles::readText;
using testfiles::writeText;

namespace {

// Counts the host notifications of a processor.
struct HostListener : juce::AudioProcessorListener {
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only a change of state outside the parameters counts. Latency changes are left out so
        // that they cannot disturb the exact counts the tests compare.
        if (details.nonParameterStateChanged && !details.latencyChanged)
            ++notified;
    }
    // Atomic, so a notification may arrive on another thread while a test reads the count.
    std::atomic<int> notified{0};
};

std::string compact(const Json::Value& value)
{
    // Uses the fake editor's own formatter, so that replies are written in one form throughout.
    // Members come out in alphabetical order, which the expected texts rely on.
    return FakeEditor::compact(value);
}

// The family's commands in the order of its table.
const char* const kCommands[] = {"AppVersion", "AppFormat", "OSVersion", "HostDeviceInfo", "HostVersion", "SetSystemParam",
                             "SetBpmStatus", "GetBpmStatus", "GetSysSettings", "SaveSettings", "isPreviewingPreset",
                             "GetBottomBar", "SetBottomBar", "ChannelNum", "GetNoiseGateStatus", "SetNoiseGate",
                             "TriggerNoiseGateLearningAsync", "GetDoubler", "SetDoubler", "SetMousePos",
                             "SetInputMixingMode", "GetInputMixingMode", "GetTunerStatus", "GetTunerPitchInfo",
                             "ToggleTuner", "ToggleTunerMute", "SetTunerA4Frequency", "isDebug", "IsStandaloneMode",
                             "HostName", "SetOutputMuteState", "GetOutputMuteState", "LoadFrontEndData",
                             "SaveFrontEndData", "StartAudoDetectVolume", "StartAudoDetectVolumeWithoutTimeLimit",
                             "CancelAudoDetectVolume", "GetPerformanceMeasurement", "LogAbnormalAudioInfoAndTryAbort"};

class ProcessorFamily : public testing::Test {
protected:
    ProcessorFamily()
    {
        // The family is registered under the prefix that run() puts before every command name.
        rig.add<AudioProcessorManagerNativeCommandHandler>("AudioProcessorManager");
        processor->addListener(&host);
    }
    ~ProcessorFamily() override
    {
        // Detection is stopped and waited for first, while the processor and the web view it
        // reports to still exist. The listener must also be removed here, because host is
        // destroyed before the processor.
        qv::level_detection::stopAndWait(nullptr);
        processor->removeListener(&host);
    }

    Json::Value run(const std::string& command, const std::string& argumentText = "")
    {
        // An empty argument text stands for a call without usable arguments; the commands that
        // need an object refuse it.
        return rig.run("AudioProcessorManager." + command, parseJson(argumentText));
    }
    std::string reply(const std::string& command, const std::string& argumentText = "")
    {
        return compact(run(command, argumentText));
    }
    // The promises settled so far.
    std::vector<std::pair<std::string, nlohmann::json>> promises()
    {
        // The list is copied while the lock is held, so the caller can inspect it while further
        // promises are being settled.
        std::lock_guard guard(rig.editor.lock);
        return rig.editor.promises;
    }
    NoiseGateModel& gate() { return processor->appModel().bottomBar()->noiseGate(); }

    // The order of these members matters: the rig takes pointers to the processor and the web
    // view, so both are declared before it and destroyed after it.
    std::unique_ptr<QvAudioProcessor> processor = std::make_unique<QvAudioProcessor>();
    RecordingWebview webview;
    FamilyRig rig{processor.get(), &webview};
    HostListener host;
};

} // namespace

TEST_F(ProcessorFamily, TableHoldsTheThirtyNineCommandsUnderTheirExactNames)
{
    const AudioProcessorManagerNativeCommandHandler family;
    // The count together with the name check below proves that the table holds these names and
    // nothing else.
    EXPECT_EQ(family.commandCount(), 39u);
    for (const char* name : kCommands)
        EXPECT_TRUE(family.hasCommand(name)) << name;
    // The spelling "Audo" is part of the command names, so the corrected spelling is unknown to
    // the table. Names are also case-sensitive, as the lower-case "appversion" shows.
    EXPECT_FALSE(family.hasCommand("StartAutoDetectVolume"));
    EXPECT_FALSE(family.hasCommand("appversion"));
}

TEST(HostFacts, FormatsAndExecutableNames)
{
    // Numbers without a format of their own, both inside the range (4 and 7) and at its ends (0
    // and 9), give "Undefined".
    const std::pair<int, const char*> formats[] = {{0, "Undefined"}, {1, "VST"},        {2, "VST3"},      {3, "Audio Unit"},
                                                   {4, "Undefined"}, {5, "AAX"},        {6, "Standalone"}, {7, "Undefined"},
                                                   {8, "LV2"},       {9, "Undefined"}};
    for (const auto& [type, text] : formats)
        EXPECT_EQ(qv::host_facts::appFormat(type), text) << type;

    // The version column keeps the whole last part of the path, while the name column drops only
    // the last extension: "archive.tar.gz" becomes "archive.tar". A leading dot starts no
    // extension, so ".hidden" stays whole.
    const struct {
        const char* path;
        const char* version;
        const char* name;
    } hosts[] = {
        {"/usr/bin/reaper", "reaper", "reaper"},
        {"/opt/Bitwig Studio/bitwig-studio.bin", "bitwig-studio.bin", "bitwig-studio"},
        {"/x/archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {"/home/u/.hidden", ".hidden", ".hidden"},
        {"ardour8", "ardour8", "ardour8"},
    };
    for (const auto& row : hosts) {
        EXPECT_EQ(qv::host_facts::fileName(row.path), row.version) << row.path;
        EXPECT_EQ(qv::host_facts::fileNameWithoutExtension(row.path), row.name) << row.path;
    }

    // The value may be quoted or bare, and a carriage return at the line end is not part of it.
    // Without a VERSION_ID line the result is empty.
    EXPECT_EQ(qv::host_facts::osReleaseVersion("PRETTY_NAME=\"Debian 12\"\nNAME=\"Debian\"\nVERSION_ID=\"12\"\n"), "12");
    EXPECT_EQ(qv::host_facts::osReleaseVersion("NAME=Ubuntu\r\nVERSION_ID=22.04\r\n"), "22.04");
    EXPECT_EQ(qv::host_facts::osReleaseVersion("NAME=Arch\n"), "");
}

TEST_F(ProcessorFamily, HostAndMachineAnswers)
{
    EXPECT_EQ(run("AppVersion").asString(), qv::build::version);
    EXPECT_EQ(reply("IsStandaloneMode"), "false");
    const Json::Value info = run("HostDeviceInfo");
    // getMemberNames lists the keys in alphabetical order, so this comparison checks the exact set
    // of members and not the order in which they were written.
    EXPECT_EQ(info.getMemberNames(),
              (std::vector<std::string>{"DAW", "cpuModel", "osBuild", "osVersion", "pluginType", "userRegion"}));
    for (const auto& name : info.getMemberNames())
        EXPECT_TRUE(info[name].isString()) << name;
    EXPECT_EQ(info["osBuild"].asString(), "");
    EXPECT_EQ(info["osVersion"], run("OSVersion"));
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // same idiom is used for the host version below.
    EXPECT_EQ(run("OSVersion").asString().rfind("Linux ", 0), 0u);
    const std::string version = run("HostVersion").asString();
    const std::string name = run("HostName").asString();
    EXPECT_FALSE(name.empty());
    // The version answer starts with the name answer because both come from the executable's file
    // name, one with its extension and one without.
    EXPECT_EQ(version.rfind(name, 0), 0u);
}

TEST_F(ProcessorFamily, SettingsAreSavedWholeAndOnlyAsAnObject)
{
    // Without a file the command answers null, which differs from an empty object.
    fs::remove(getUserSettingsPath());
    EXPECT_EQ(reply("GetSysSettings"), "null");

    run("SaveSettings", R"({"b": 2})");
    // The second save replaces the first one completely: "b" is gone afterwards, because nothing
    // is merged.
    run("SaveSettings", R"({"a": 1})");
    EXPECT_EQ(reply("GetSysSettings"), R"({"a":1})");

    // An array, a text, a number and an empty argument are each refused with one warning, and the
    // object saved earlier stays in place.
    for (const char* refused : {"[1]", R"("text")", "3", ""}) {
        LogCapture log;
        EXPECT_EQ(reply("SaveSettings", refused), "null");
        EXPECT_EQ(log.startingWith("WARN|system|SaveSettings: the settings are not a JSON object").size(), 1u) << refused;
        EXPECT_EQ(reply("GetSysSettings"), R"({"a":1})") << refused;
    }
}

TEST_F(ProcessorFamily, SystemParamSetsTheChannelsAndKeepsTheEngineTempo)
{
    // A tempo other than the 120 used elsewhere makes it visible if applying the system parameters
    // resets the engine's tempo.
    processor->engine()->setBpm(90.0);
    EXPECT_EQ(reply("SetSystemParam", R"({"sampleRate": 48000, "bufferSize": 256, "channels": 1})"), "null");
    EXPECT_EQ(reply("ChannelNum"), "1");
    EXPECT_EQ(processor->engine()->getBpm(), 90.0);

    // Settings the engine cannot run at reach it not at all.
    for (const char* refused : {"[48000]", R"({"sampleRate": "48000", "channels": 2})",
                                R"({"sampleRate": 12345, "channels": 2})", R"({"sampleRate": 48000, "channels": 0})"}) {
        LogCapture log;
        EXPECT_EQ(reply("SetSystemParam", refused), "null");
        EXPECT_EQ(log.startingWith("WARN|audio|SetSystemParam: unsupported").size(), 1u) << refused;
        // The channel count is still the 1 accepted above, so a refused call changes nothing. This
        // matters for the rows that ask for 2 channels and fail only because of their sample rate.
        EXPECT_EQ(reply("ChannelNum"), "1") << refused;
    }
}

TEST_F(ProcessorFamily, SetBpmStatusAcceptsOrRefusesAndAlwaysTellsTheHost)
{
    FakeEditor* pageEditor = attachFakeEditor(*processor);
    // Counts the tempo events sent to the page so far. The rows compare the count before and after
    // a command, so earlier events do not matter.
    const auto bpmEvents = [pageEditor] {
        const auto entries = pageEditor->entries();
        return std::count_if(entries.begin(), entries.end(), [](const std::string& e) {
            return e.rfind("script Native.onNativeNotify('AudioProcessorManager.BpmChanged'", 0) == 0;
        });
    };
    // Events reach the page through the message thread.
    const auto settle = [] { FamilyRig::pumpUntil([] { return false; }, 150); };
    // Drains what attaching the editor may have queued, so that it is not counted for the first
    // row.
    settle();
    // The rows run in order on one processor and depend on each other. An event is expected only
    // when the tempo or the mode really changes: the first "host" row sends one and its repeat
    // sends none. The last row sends one for the return to preset mode, although its text "120" is
    // ignored as a tempo.
    const struct {
        const char* args;
        const char* reply;
        const char* warning;
        int events;
    } rows[] = {
        {"", R"({"error":"INVALID_PARAMS","success":false})", "cannot find key `mode` in param", 0},
        {R"({"mode": "Preset"})", R"({"error":"INVALID_PARAMS","success":false})", "invalid mode value: Preset", 0},
        {R"({"mode": "host", "bpm": 100})", R"({"error":"INVALID_PARAMS","success":false})",
         "bpm should not be specified when mode is `host`", 0},
        {R"({"mode": "preset", "bpm": 401})", R"({"error":"INVALID_PARAMS","success":false})",
         "unsupported bpm value: 401", 0},
        {R"({"mode": "preset", "bpm": 400})", R"({"success":true})", nullptr, 1},
        {R"({"mode": "preset"})", R"({"success":true})", nullptr, 0},
        {R"({"mode": "preset", "bpm": "120"})", R"({"success":true})", nullptr, 0},
        {R"({"mode": "global", "bpm": 90})", R"({"success":true})", "Global mode is only supported in standalone", 0},
        {R"({"mode": "host"})", R"({"success":true})", nullptr, 1},
        {R"({"mode": "host"})", R"({"success":true})", nullptr, 0},
        {R"({"mode": "preset", "bpm": "120"})", R"({"success":true})", nullptr, 1},
    };
    for (const auto& row : rows) {
        LogCapture log;
        const int told = host.notified.load();
        const auto eventsBefore = bpmEvents();
        EXPECT_EQ(reply("SetBpmStatus", row.args), row.reply) << row.args;
        settle();
        EXPECT_EQ(bpmEvents() - eventsBefore, row.events) << row.args;
        // The host is told exactly once per call, even when the command refuses its arguments or
        // changes nothing.
        EXPECT_EQ(host.notified.load(), told + 1) << row.args;
        if (row.warning != nullptr) {
            EXPECT_TRUE(log.contains(std::string("WARN|audio|") + row.warning)) << row.args;
        }
    }
    // The accepted 400 reached the engine and the preset; the text "120"
    // never did.
    EXPECT_EQ(processor->engine()->getBpm(), 400.0);
    EXPECT_EQ(processor->liveSigPathModel().getBpm(), 400.0f);
}

TEST_F(ProcessorFamily, GetBpmStatusReportsTheEffectiveTempo)
{
    // The supported range includes both its ends, so 40 and 400 come back without an error. A
    // tempo of 30 is still reported, but with an error beside it. In host mode the preset's 120 is
    // never used as a fallback: without a host tempo the reply holds null.
    const struct {
        BpmManager::Mode mode;
        float bpm;
        std::optional<float> hostBpm;
        const char* reply;
    } rows[] = {
        {BpmManager::Mode::preset, 120.0f, std::nullopt, R"({"bpm":120.0,"mode":"preset"})"},
        {BpmManager::Mode::host, 120.0f, std::nullopt, R"({"bpm":null,"error":"HOST_BPM_UNAVAILABLE","mode":"host"})"},
        {BpmManager::Mode::host, 120.0f, 99.0f, R"({"bpm":99.0,"mode":"host"})"},
        {BpmManager::Mode::preset, 30.0f, std::nullopt, R"({"bpm":30.0,"error":"UNSUPPORTED_BPM","mode":"preset"})"},
        {BpmManager::Mode::preset, 40.0f, std::nullopt, R"({"bpm":40.0,"mode":"preset"})"},
        {BpmManager::Mode::preset, 400.0f, std::nullopt, R"({"bpm":400.0,"mode":"preset"})"},
    };
    for (const auto& row : rows) {
        {
            // The inner scope lets go of the locked tempo before the command runs and reads it.
            auto tempo = processor->bpmManager().lock();
            tempo->mode = row.mode;
            tempo->bpm = row.bpm;
            tempo->hostBpm = row.hostBpm;
        }
        EXPECT_EQ(reply("GetBpmStatus"), row.reply);
    }
}

TEST_F(ProcessorFamily, NoiseGateSwitchesAndRefusesBadArguments)
{
    EXPECT_EQ(reply("GetNoiseGateStatus"), R"({"status":"off"})");
    {
        LogCapture log;
        // The bad threshold spoils the whole call: the valid "enabled" beside it is not applied
        // either, so the gate is still off below.
        EXPECT_EQ(reply("SetNoiseGate", R"({"enabled": true, "threshold": 1.5})"), "false");
        EXPECT_TRUE(log.contains("ERROR|audio|invalid threshold param value: 1.5"));
        // A member of the wrong type is treated like a missing one, so the text "yes" is logged as
        // a missing key.
        EXPECT_EQ(reply("SetNoiseGate", R"({"enabled": "yes"})"), "false");
        EXPECT_TRUE(log.contains("ERROR|preset|missing key `enabled` in param"));
        EXPECT_EQ(reply("GetNoiseGateStatus"), R"({"status":"off"})");
    }
    const int told = host.notified.load();
    EXPECT_EQ(reply("SetNoiseGate", R"({"enabled": true, "threshold": 0.3})"), "true");
    EXPECT_EQ(host.notified.load(), told + 1);
    const Json::Value on = run("GetNoiseGateStatus");
    EXPECT_EQ(on["status"].asString(), "on");
    // The reported threshold is the value held by the engine's block. It need not be exactly the
    // requested 0.3, hence the tolerance in the next check.
    EXPECT_FLOAT_EQ(on["threshold"].asFloat(), processor->engine()->noiseGate()->paramValue(0));
    EXPECT_NEAR(on["threshold"].asDouble(), 0.3, 0.01);

    // Switching off ignores the threshold in the same call: the block keeps about 0.3 instead of
    // taking 0.8.
    EXPECT_EQ(reply("SetNoiseGate", R"({"enabled": false, "threshold": 0.8})"), "true");
    EXPECT_EQ(reply("GetNoiseGateStatus"), R"({"status":"off"})");
    EXPECT_NEAR(processor->engine()->noiseGate()->paramValue(0), 0.3, 0.01);
}

TEST_F(ProcessorFamily, LearningResolvesItsPromiseWithTheThresholdOrNull)
{
    // A gate block whose learning the test finishes (or never does).
    detectiontest::AtomicBlock block;
    auto& learning = block.values[NoiseGateModel::kLearnParam];
    auto& threshold = block.values[NoiseGateModel::kThresholdParam];
    // The model now reads and writes the test's block instead of the engine's. The block is local,
    // so the engine's own block is put back at the end, before the fixture is torn down.
    gate().setCore(&block);
    const auto settled = [this](std::size_t n) {
        // The limit of 5 s is longer than the 3 s learning timeout, so the unfinished case below
        // can settle within it.
        return FamilyRig::pumpUntil([&] { return promises().size() >= n; }, 5000);
    };

    // Off: nothing is learned; the promise settles at once with the threshold.
    threshold = 0.25f;
    EXPECT_EQ(reply("TriggerNoiseGateLearningAsync", R"({"promiseId": "p1"})"), "null");
    ASSERT_TRUE(settled(1));
    // 0.25 and later 0.5 have exact binary forms, so the float threshold equals the double in the
    // JSON reply and plain equality works.
    EXPECT_EQ(promises()[0], (std::pair<std::string, nlohmann::json>{"p1", 0.25}));
    EXPECT_EQ(reply("GetNoiseGateStatus"), R"({"status":"off"})");

    // On, and the gate finishes after 300 ms.
    run("SetNoiseGate", R"({"enabled": true})");
    run("TriggerNoiseGateLearningAsync", R"({"promiseId": "p2"})");
    EXPECT_EQ(reply("GetNoiseGateStatus"), R"({"status":"learning"})");
    std::this_thread::sleep_for(300ms);
    // The threshold is written before the learn parameter is cleared. Clearing it signals the end
    // of learning, and whoever sees that must already find the new threshold.
    threshold = 0.5f;
    learning = 0.0f;
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(promises()[1], (std::pair<std::string, nlohmann::json>{"p2", 0.5}));
    EXPECT_EQ(run("GetNoiseGateStatus")["status"].asString(), "on");

    // A gate that never finishes: null after 3 s, and on again.
    const auto t0 = std::chrono::steady_clock::now();
    run("TriggerNoiseGateLearningAsync", R"({"promiseId": "p3"})");
    ASSERT_TRUE(settled(3));
    // The bound lies 100 ms below the 3 s timeout to leave room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 2900ms);
    EXPECT_EQ(promises()[2], (std::pair<std::string, nlohmann::json>{"p3", nullptr}));
    EXPECT_EQ(run("GetNoiseGateStatus")["status"].asString(), "on");

    gate().setCore(processor->engine()->noiseGate());
}

TEST_F(ProcessorFamily, LearningReplyAfterTheFamilyWentIsDropped)
{
    detectiontest::AtomicBlock block;
    gate().setCore(&block);
    run("SetNoiseGate", R"({"enabled": true})");
    run("TriggerNoiseGateLearningAsync", R"({"promiseId": "late"})");
    // The family goes away while learning is still running. Learning is then ended by hand, and
    // its late answer must not settle the promise.
    rig.families.clear();
    block.values[NoiseGateModel::kLearnParam] = 0.0f;
    gate().stopLearning();
    EXPECT_TRUE(promises().empty());
    gate().setCore(processor->engine()->noiseGate());
}

TEST_F(ProcessorFamily, TunerOutputMuteDoublerAndInputMixing)
{
    // The range from 420 to 460 includes both ends. The text "440" counts as a missing member.
    // Refused rows leave the tuning alone, so 460 from the fourth row is what the status reports
    // after the loop.
    const struct {
        const char* args;
        const char* reply;
        const char* error;
    } a4[] = {
        {R"({"a4freq": 419.9})", "false", "ERROR|audio|invalid A4_freq param value: 419.9"},
        {R"({"a4freq": 420})", "true", nullptr},
        {R"({"a4freq": 460.1})", "false", "ERROR|audio|invalid A4_freq param value: 460.1"},
        {R"({"a4freq": 460})", "true", nullptr},
        {R"({"a4freq": "440"})", "false", "ERROR|preset|missing key `A4_freq` in param"},
    };
    for (const auto& row : a4) {
        LogCapture log;
        EXPECT_EQ(reply("SetTunerA4Frequency", row.args), row.reply) << row.args;
        if (row.error != nullptr) {
            EXPECT_TRUE(log.contains(row.error)) << row.args;
        }
    }
    const Json::Value tuner = run("GetTunerStatus");
    EXPECT_EQ(tuner["a4freq"].asDouble(), 460.0);
    EXPECT_FALSE(tuner["active"].asBool());
    // The toggles answer with the new state, not the old one: the tuner starts inactive, so the
    // first call gives true and the second false.
    EXPECT_EQ(reply("ToggleTuner"), "true");
    EXPECT_EQ(reply("ToggleTuner"), "false");
    EXPECT_EQ(run("ToggleTunerMute").asBool(), !tuner["muted"].asBool());
    EXPECT_EQ(run("GetTunerPitchInfo").getMemberNames(), (std::vector<std::string>{"note", "offset"}));

    {
        LogCapture log;
        const int told = host.notified.load();
        EXPECT_EQ(reply("SetOutputMuteState", "{}"), "null");
        EXPECT_TRUE(log.contains("ERROR|preset|missing key `muted` in param"));
        // The host is notified even though the missing "muted" left the output state unchanged.
        EXPECT_EQ(host.notified.load(), told + 1);
        EXPECT_EQ(reply("GetOutputMuteState"), "false");
    }
    run("SetOutputMuteState", R"({"muted": true})");
    EXPECT_EQ(reply("GetOutputMuteState"), "true");

    const Json::Value doubler = run("GetDoubler");
    EXPECT_EQ(doubler["min"].asDouble(), 3.0);
    EXPECT_EQ(doubler["max"].asDouble(), 20.0);

    // Two host inputs: mixing can be chosen; one: nothing changes.
    run("SetInputMixingMode", R"({"mix": false})");
    EXPECT_EQ(reply("GetInputMixingMode"), R"({"enabled":true,"mix":false})");
    run("SetInputMixingMode", R"({"mix": true})");
    EXPECT_EQ(reply("GetInputMixingMode"), R"({"enabled":true,"mix":true})");
    // One input and two outputs: there is nothing left to mix. The mode is reported as not
    // enabled, and the request for false leaves the earlier true in place.
    processor->setPlayConfigDetails(1, 2, 48000.0, 256);
    run("SetInputMixingMode", R"({"mix": false})");
    EXPECT_EQ(reply("GetInputMixingMode"), R"({"enabled":false,"mix":true})");
}

TEST_F(ProcessorFamily, SetBottomBarAppliesOnlyThePresentMembers)
{
    run("SetBottomBar", R"({"inputLevelLock": true, "inputLevel": {"level": 0.25}})");
    // The noise gate member is applied although its neighbours are unusable. The text level and
    // the plain number for outputLevel are skipped one by one, so the lock and the level 0.25 from
    // the first call survive.
    run("SetBottomBar", R"({"noiseGate": {"enabled": true}, "inputLevel": {"level": "loud"}, "outputLevel": 3})");
    const Json::Value bar = run("GetBottomBar");
    EXPECT_TRUE(bar["inputLevelLock"].asBool());
    EXPECT_FLOAT_EQ(bar["inputLevel"]["level"].asFloat(), 0.25f);
    EXPECT_TRUE(bar["noiseGate"]["enabled"].asBool());
}

TEST_F(ProcessorFamily, TimedDetectionThroughTheEngineLeavesTheLevelOfItsLastEvent)
{
    EXPECT_EQ(reply("StartAudoDetectVolume"), "null");
    // Detection ends by itself, so the loop is pumped until it stops running, for at most 6 s.
    ASSERT_TRUE(FamilyRig::pumpUntil([] { return !qv::level_detection::running(); }, 6000));
    const auto scripts = webview.takeScripts();
    // At least one level change has to come before the finish notification, otherwise there is no
    // last level to compare.
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_EQ(scripts.back(), "Native.onNativeNotify('audioProcessor.onAutoDetectValueFinish')");
    const std::regex change(R"(Native\.onNativeNotify\('audioProcessor\.onAutoDetectValueChange','(\d\.\d{6})'\))");
    std::smatch last;
    ASSERT_TRUE(std::regex_match(scripts[scripts.size() - 2], last, change));
    // The level left in the bottom bar is turned into text by the function under the detection
    // code and compared with the last event, so both must agree to six decimals.
    EXPECT_EQ(qv::level_detection::levelText(run("GetBottomBar")["inputLevel"]["level"].asFloat()), last[1].str());
    EXPECT_EQ(processor->engine()->input()->paramValue(0), 0.0f);

    // Continuous detection until cancelled: no finish.
    run("StartAudoDetectVolumeWithoutTimeLimit");
    std::this_thread::sleep_for(250ms);
    run("CancelAudoDetectVolume");
    // After a cancel, detection must have stopped within 200 ms, far sooner than a timed run is
    // allowed.
    EXPECT_TRUE(FamilyRig::pumpUntil([] { return !qv::level_detection::running(); }, 200));
    const auto after = webview.takeScripts();
    EXPECT_EQ(std::count(after.begin(), after.end(), scripts.back()), 1);
}

TEST_F(ProcessorFamily, FrontEndDataKeepsBothScopesApart)
{
    const fs::path file = qv::user_setting::defaultPath();
    // A foreign key is placed in the file first, to show that saving front-end data keeps what
    // other code stored there.
    writeText(file, R"({"skipInstructionPage": true})");

    EXPECT_EQ(reply("SaveFrontEndData", R"({"key": "a", "value": {"x": 1}})"), "null");
    EXPECT_EQ(reply("LoadFrontEndData", R"({"key": "a"})"), R"({"x":1})");
    EXPECT_EQ(compact(qv::user_setting::read(file)), R"({"FrontEndData":{"a":{"x":1}},"skipInstructionPage":true})");

    const std::string before = readText(file);
    run("SaveFrontEndData", R"({"key": "b", "value": 2, "isInstanceScope": true})");
    // Saving to the instance scope must leave the user settings file untouched, so its text is
    // compared as a whole.
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(reply("LoadFrontEndData", R"({"key": "b", "isInstanceScope": true})"), "2");
    {
        LogCapture log;
        // The scopes do not fall back on each other: "b" exists in the instance only, so a load
        // without the flag answers null and warns.
        EXPECT_EQ(reply("LoadFrontEndData", R"({"key": "b"})"), "null");
        EXPECT_TRUE(log.contains("WARN|system|key not found. key = b"));
    }
    // Only a JSON true chooses the instance.
    run("SaveFrontEndData", R"({"key": "c", "value": 3, "isInstanceScope": "true"})");
    EXPECT_EQ(reply("LoadFrontEndData", R"({"key": "c"})"), "3");
    {
        LogCapture log;
        run("SaveFrontEndData", R"({"key": "n", "value": null})");
        EXPECT_EQ(reply("LoadFrontEndData", R"({"key": "n"})"), "null");
        // A stored null and a missing key both answer null. Only the missing key is logged, so the
        // absence of a warning is what tells them apart.
        EXPECT_TRUE(log.startingWith("WARN").empty());
    }
    // The instance store travels with the plug-in state.
    EXPECT_NE(processor->stateText().find("\"b\" : 2"), std::string::npos);

    // A file that holds no object is kept before it is replaced.
    writeText(file, "not json");
    run("SaveFrontEndData", R"({"key": "d", "value": 4})");
    // The unreadable text survives in a ".bak" file next to the original, while the settings file
    // starts again as a valid object holding "d".
    EXPECT_EQ(readText(fs::path(file.string() + ".bak")), "not json");
    EXPECT_EQ(qv::user_setting::read(file)["FrontEndData"]["d"].asInt(), 4);
}

TEST_F(ProcessorFamily, DiagnosticsReportWithoutLeakingTheChain)
{
    const Json::Value figures = run("GetPerformanceMeasurement");
    EXPECT_EQ(figures.getMemberNames(), (std::vector<std::string>{"cpuCores", "cpuLoad", "dspLoad", "memUsageLoad",
                                                                   "memUsageMB", "xRunCount"}));
    // These figures are present but null, so a reader of the reply can tell "not measured" from a
    // measured zero.
    for (const char* unmeasured : {"cpuLoad", "memUsageMB", "memUsageLoad"})
        EXPECT_TRUE(figures[unmeasured].isNull()) << unmeasured;
    EXPECT_GE(figures["dspLoad"].asDouble(), 0.0);
    EXPECT_LE(figures["dspLoad"].asDouble(), 100.0);
    EXPECT_EQ(figures["xRunCount"].asInt(), 0);
    EXPECT_GT(figures["cpuCores"].asInt(), 0);

    EXPECT_EQ(reply("isPreviewingPreset"), "false");

    // The log shows the tempo in effect: the preset's 120 in preset mode, and only the host's
    // value in host mode. Without a host tempo it says "none", although the preset still holds
    // 120.
    const struct {
        BpmManager::Mode mode;
        std::optional<float> hostBpm;
        const char* tempo;
    } rows[] = {{BpmManager::Mode::preset, std::nullopt, "optional(120)"},
                {BpmManager::Mode::host, std::nullopt, "none"},
                {BpmManager::Mode::host, 98.5f, "optional(98.5)"}};
    for (const auto& row : rows) {
        {
            auto tempo = processor->bpmManager().lock();
            tempo->mode = row.mode;
            tempo->bpm = 120.0f;
            tempo->hostBpm = row.hostBpm;
        }
        LogCapture log;
        EXPECT_EQ(reply("LogAbnormalAudioInfoAndTryAbort"), "null");
        // Exactly one error line is allowed, and the signal chain itself appears only in the debug
        // line checked below.
        EXPECT_EQ(log.startingWith("ERROR|").size(), 1u);
        EXPECT_TRUE(log.contains(std::string("ERROR|sigpath|fatal error, preset: , sampleRate: 0, bpm: ") + row.tempo));
        EXPECT_EQ(log.startingWith("DEBUG|sigpath|fatal error, sigPath: {").size(), 1u);
    }
}

TEST_F(ProcessorFamily, EveryCommandAnswersEveryJsonTypeWithoutAnException)
{
    // The last argument gives known members values of unsuitable types, which gets past the check
    // for an object and reaches the reading of each member.
    const char* arguments[] = {
        "", "true", "0", "-1.5", R"("text")", "[]", R"([1, "a"])", "{}",
        R"({"mode": [], "bpm": {}, "key": [], "value": 1, "enabled": "x", "threshold": "x", "muted": 0,
            "a4freq": "x", "mix": "x", "sampleRate": "x", "channels": [], "posX": "x", "posY": {},
            "inputLevel": "x", "outputLevel": {"level": []}, "noiseGate": [], "doubler": 5, "inputLevelLock": 1,
            "isInstanceScope": "true", "promiseId": []})"};
    LogCapture log;
    for (const char* name : kCommands) {
        for (const char* argumentText : arguments) {
            const Json::Value answer = run(name, argumentText);
            // A refusal of SetBpmStatus is an ordinary reply that has an "error" member. For the
            // other commands such a member counts as a failure here.
            const bool refusal = std::string(name) == "SetBpmStatus";
            EXPECT_FALSE(answer.isObject() && answer.isMember("error") && !refusal) << name << " " << argumentText;
        }
        // The detection commands are in the list too, so a run started by one of them is cancelled
        // before the next command's turn.
        run("CancelAudoDetectVolume");
    }
    // An exception inside a command would be logged under this text, so its absence over all
    // combinations is the main result of the test.
    EXPECT_TRUE(log.startingWith("ERROR|nativecmd|cmd failed").empty());
    FamilyRig::pumpUntil([] { return false; }, 100); // the mouse jobs run and find no window
}

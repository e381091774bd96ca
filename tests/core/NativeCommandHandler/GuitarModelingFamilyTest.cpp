/*
 * Drives the guitar-modelling commands on a real processor and checks their replies against the
 * block's own data, the manager's store and the list files. Adding an instrument copies default
 * responses from the block into the store. Loading a profile or preset puts a stored response into
 * the block, and finishing a profile stores the block's measurement. Slots 0 to 2 are the
 * measurements of neck, middle and bridge, slots 3 to 5 their defaults. The lists live on disk and
 * outlast a test, so each one clears them before its processor starts.
 */
#include "FamilyRig.h"
#include "ProcessorFakes.h"
#include "RecordingWebview.h"
#include "TemporaryHome.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/GuitarModelingNativeCommandHandler.h"
#include "core/ProductConstant.h"
#include "core/QvModel/AppModel.h"
#include "core/UserSetting.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include "Common/AutoBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string compact(const Json::Value& value)
{
    return FakeEditor::compact(value);
}

fs::path listFolder()
{
    return product_constant::docModulePresetsPath() / "tarn.guitarmodeling";
}

// A null value has no elements and gives an empty vector, so a missing profile cannot equal a
// block item of 2048 samples.
std::vector<float> floats(const Json::Value& numbers)
{
    std::vector<float> out;
    for (const Json::Value& x : numbers)
        out.push_back(x.asFloat());
    return out;
}

// Both the filter for the monitor's scripts and the length to skip to reach their payload, which a
// closing bracket follows.
const std::string kMonitorEvent = "Native.onNativeNotify('onWaveformFeedbackStatus',";

class GuitarModelingFamily : public testing::Test {
protected:
    // Every test starts without list files.
    struct NoLists {
        NoLists() { fs::remove_all(listFolder()); }
    };

    Json::Value run(const std::string& command, const std::string& argumentText = "")
    {
        return rig.run("GuitarModeling." + command, parseJson(argumentText));
    }
    std::string reply(const std::string& command, const std::string& argumentText = "")
    {
        return compact(run(command, argumentText));
    }
    qv::tarn::IBlock& block() { return *processor->engine()->guitarModeling(); }
    GuitarModelingMgr& manager() { return processor->appModel().project()->guitarModeling()->manager(); }
    std::vector<float> blockItem(int item)
    {
        // 2048 floats are the 8192 bytes asked for. The fill of -1 keeps an item that was not
        // written from looking like silence.
        std::vector<float> data(2048, -1.0f);
        block().getBinaryData(item, data.data(), 8192);
        return data;
    }
    Json::Value stored(const std::string& instrumentId, int slot)
    {
        // Stays null when the manager has nothing in that slot, which the tests use to see that a
        // profile is gone.
        Json::Value data;
        manager().GetProfilingData(instrumentId, slot, data);
        return data;
    }
    std::string profilingListOf(const std::string& instrumentId)
    {
        for (const Json::Value& instrument : run("GetInstrumentList"))
            if (instrument["instrumentId"] == instrumentId)
                return compact(instrument["profilingList"]);
        // Tells an unknown instrument from one whose list is empty, which gives [].
        return "none";
    }
    // Callers compare the counts of successive calls, so this has to give all events so far and
    // not just the new ones.
    std::vector<std::string> monitorEvents()
    {
        std::vector<std::string> found;
        for (const auto& script : webview.takeScripts())
            if (script.rfind(kMonitorEvent, 0) == 0)
                found.push_back(script);
        return found;
    }
    // Plays blocks of the input into the guitar-modelling block, as the
    // audio thread does before each chain run.
    void play(const std::vector<float>& input, int blockLength = 64)
    {
        // The reference cast throws if the block is of another type, so a wrong setup ends the
        // test at once.
        auto& modeling = dynamic_cast<qv::tarn::GuitarModelingImpl&>(block());
        std::array<AutoBuffer, 2> in, out;
        for (size_t start = 0; start < input.size(); start += static_cast<size_t>(blockLength)) {
            // The last block takes what is left: 100 samples at length 64 play as 64 and 36.
            const int n = static_cast<int>(std::min(input.size() - start, static_cast<size_t>(blockLength)));
            for (int c = 0; c < 2; ++c) {
                in[c].resizeTo(n);
                out[c].resizeTo(n);
                // Both channels get the same signal.
                std::copy_n(input.data() + start, n, in[c].data);
            }
            qv::audioprocessor::ProcessParam p{2, 2, in.data(), out.data(), nullptr};
            modeling.Process(&p);
        }
    }

    // Must stay the first member: the processor reads the list files as it is built, so they have
    // to be gone before that.
    NoLists noLists;
    std::unique_ptr<QvAudioProcessor> processor = std::make_unique<QvAudioProcessor>();
    RecordingWebview webview;
    // Holds plain pointers to the processor and the webview, which are declared earlier and so
    // outlive it.
    FamilyRig rig{processor.get(), &webview};
    GuitarModelingNativeCommandHandler& family =
        rig.add<GuitarModelingNativeCommandHandler>("GuitarModeling", *processor, rig.editor);
};

} // namespace

TEST_F(GuitarModelingFamily, TableHoldsTheTwentyThreeCommands)
{
    // The count and the 23 names together fix the table exactly, so a new command fails here until
    // it is added to both.
    EXPECT_EQ(family.commandCount(), 23u);
    for (const char* name :
         {"IsFxParameterReady", "GetFxParameter", "SetFxParameter", "GetRealTimeData", "AddInstrument", "SetInstrument",
          "DeleteInstrument", "GetInstrumentList", "GetSkipInstructionPage", "SetSkipInstructionPage", "FinishProfiling",
          "LoadProfilingData", "SavePreset", "SaveAsPreset", "GetPresetList", "LoadPreset", "DeletePreset",
          "GetCurrentPreset", "StartMonitorInputSound", "StopMonitorInputSound", "GetWaveformData", "SaveTempPreset",
          "LoadTempPreset"})
        EXPECT_TRUE(family.hasCommand(name)) << name;
}

TEST_F(GuitarModelingFamily, MeasuringStatesPassTheLiveSignalPathThrough)
{
    qv::LiveSigPathImpl& path = *processor->engine()->liveSigPath();
    // 0.25 and 0.5 switch the path off, the other states switch it on. 0.2599 still counts as 0.25
    // and 0.249 does not, which fits cutting to hundredths; rounding would give 0.26 and 0.25 and
    // turn both results round. The parameter itself keeps the value it was sent.
    const struct {
        float state;
        bool pathActive;
    } rows[] = {{0.25f, false}, {1.0f, true}, {0.5f, false}, {0.75f, true}, {0.2599f, false},
                {0.0f, true},   {0.25f, false}, {0.249f, true}};
    for (const auto& row : rows) {
        const std::string args = R"({"index": 0, "value": )" + std::to_string(row.state) + "}";
        EXPECT_EQ(reply("SetFxParameter", args), "null");
        EXPECT_EQ(path.IsActive(), row.pathActive) << row.state;
        EXPECT_FLOAT_EQ(run("GetFxParameter", R"({"index": 0})").asFloat(), row.state);
    }
}

TEST_F(GuitarModelingFamily, PickupPositionsFromThreeUpAreDefaultSlots)
{
    // Position 4 becomes 1, three less, just as default slot 4 belongs to the pickup of slot 1.
    // 2.5 lies below three and stays as it is.
    run("SetFxParameter", R"({"index": 2, "value": 4})");
    EXPECT_EQ(run("GetFxParameter", R"({"index": 2})").asFloat(), 1.0f);
    run("SetFxParameter", R"({"index": 2, "value": 2.5})");
    EXPECT_EQ(run("GetFxParameter", R"({"index": 2})").asFloat(), 2.5f);

    LogCapture log;
    run("SetFxParameter", R"({"index": "a", "value": 1})");
    EXPECT_EQ(log.startingWith("ERROR|nativecmd|Json::Exception : ").size(), 1u);
    EXPECT_EQ(log.startingWith("ERROR|nativecmd|Incorrect parameter : {").size(), 1u);
    EXPECT_EQ(run("GetFxParameter", R"({"index": 2})").asFloat(), 2.5f);
    // Parameter 0 is checked too, because an index text read as zero would have landed there.
    EXPECT_EQ(run("GetFxParameter", R"({"index": 0})").asFloat(), 0.0f);
}

TEST_F(GuitarModelingFamily, ItemsOutsideTheBlockAnswerNull)
{
    // 6 is the last real-time item, and 7 the first one outside. For the parameters below the same
    // holds for 14 and 15.
    EXPECT_TRUE(run("GetRealTimeData", R"({"index": 6})").isDouble());
    for (const char* index : {"7", "-1", "100"})
        EXPECT_EQ(reply("GetRealTimeData", std::string(R"({"index": )") + index + "}"), "null") << index;
    for (const char* index : {"15", "-1", "100"})
        EXPECT_EQ(reply("GetFxParameter", std::string(R"({"index": )") + index + "}"), "null") << index;
    EXPECT_TRUE(run("GetFxParameter", R"({"index": 14})").isDouble());
    // A text where the index belongs is refused by the dispatcher.
    EXPECT_TRUE(run("GetRealTimeData", R"({"index": "six"})").isMember("error"));
}

TEST_F(GuitarModelingFamily, TheWaveformPeakIsRoundedToHundredths)
{
    processor->prepareToPlay(48000.0, 512);
    EXPECT_EQ(reply("GetWaveformData"), R"({"value":0.0})");
    // The peak is a magnitude, so -0.5 reads 0.5, and the half in 0.125 goes up to 0.13. The
    // silent last row shows that a peak does not linger once a block without signal has played.
    const struct {
        float peak;
        float value;
    } rows[] = {{0.123f, 0.12f}, {0.125f, 0.13f}, {-0.5f, 0.5f}, {0.0f, 0.0f}};
    for (const auto& row : rows) {
        // As long as play's default block, so the whole input is one block.
        std::vector<float> input(64, 0.0f);
        input[10] = row.peak;
        play(input);
        EXPECT_EQ(run("GetWaveformData")["value"].asFloat(), row.value) << row.peak;
    }
}

TEST_F(GuitarModelingFamily, TheInstructionPageFlagKeepsThePageData)
{
    const fs::path file = qv::user_setting::defaultPath();
    // With no file the flag reads false.
    fs::remove(file);
    EXPECT_EQ(reply("GetSkipInstructionPage"), R"({"enable":false})");

    testfiles::writeText(file, R"({"FrontEndData": {"greeting": "hello"}})");
    EXPECT_EQ(reply("SetSkipInstructionPage", R"({"enable": true})"), R"({"isSuccess":true})");
    EXPECT_EQ(reply("GetSkipInstructionPage"), R"({"enable":true})");
    // Compares the whole file, so the page's greeting has to survive the change of the flag.
    EXPECT_EQ(compact(qv::user_setting::read()), R"({"FrontEndData":{"greeting":"hello"},"skipInstructionPage":true})");

    // A file that does not parse is kept beside the new one, and the page
    // hears that its saved data is no longer in the file.
    testfiles::writeText(file, R"({"FrontEndData": )");
    EXPECT_EQ(reply("SetSkipInstructionPage", R"({"enable": false})"), R"({"isSuccess":false})");
    EXPECT_EQ(testfiles::readText(file.string() + ".bak"), R"({"FrontEndData": )");
    EXPECT_EQ(reply("GetSkipInstructionPage"), R"({"enable":false})");
    // A flag that is no boolean reads as false instead of giving an error.
    testfiles::writeText(file, R"({"skipInstructionPage": "yes"})");
    EXPECT_EQ(reply("GetSkipInstructionPage"), R"({"enable":false})");
    // The settings file outlives the test, and so would its backup.
    fs::remove(file.string() + ".bak");
}

TEST_F(GuitarModelingFamily, AddingAnInstrumentStoresTheDefaultOfEachPickup)
{
    // In the pickup list 0.001 stands for a single-coil, 0.002 for a humbucker and 0 for no
    // pickup. The neck therefore fills slot 3 and the bridge slot 5, and the middle gets nothing.
    const Json::Value added =
        run("AddInstrument", R"({"nickName": "Strat", "type": 0, "body": 2,
                                  "pickupList": {"neck": 0.001, "middle": 0, "bridge": 0.002}})");
    const std::string id = added["instrumentId"].asString();
    // The length of a UUID written with its hyphens.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(compact(added), R"({"data":{"profilingList":[3,5]},"instrumentId":")" + id + R"(","isSuccess":true})");
    // For type 0 the single-coil defaults are items 3 to 5 and the humbuckers items 6 to 8, each
    // in the order neck, middle, bridge.
    EXPECT_EQ(floats(stored(id, 3)), blockItem(3));
    EXPECT_EQ(floats(stored(id, 5)), blockItem(8));
    const Json::Value list = run("GetInstrumentList");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(compact(list[0]), R"({"body":2,"instrumentId":")" + id + R"(","nickName":"Strat","pickupList":)"
                                    R"({"bridge":0.002,"middle":0,"neck":0.001},"profilingList":[3,5],"type":0})");
    // The first instrument made the folder and both files.
    EXPECT_TRUE(fs::exists(listFolder() / "InstrumentList.json"));
    EXPECT_TRUE(fs::exists(listFolder() / "ProfilingList.json"));

    // An instrument without pickups is a success. The reply gives its profiling list as null,
    // while the stored instrument carries an empty one.
    const Json::Value none = run("AddInstrument", R"({"type": 3, "pickupList": {"neck": 0, "middle": 0, "bridge": 0}})");
    EXPECT_EQ(compact(none["data"]), R"({"profilingList":null})");
    EXPECT_TRUE(none["isSuccess"].asBool());
    EXPECT_EQ(profilingListOf(none["instrumentId"].asString()), "[]");
}

TEST_F(GuitarModelingFamily, DefaultsComeOnlyFromTheTwoPickupKindsOfTheTwelveTypes)
{
    // A default is item 3 + 6 * type + 3 * (kind - 1) + pickup, with pickups counted 0 to 2 from
    // the neck. Type 1 with a humbucker at the bridge gives 3 + 6 + 3 + 2 = 14. Types run from 0
    // to 11, so 12, -1 and a text find no default.
    const struct {
        const char* args;
        const char* data;
        bool success;
    } rows[] = {
        // Type 1: neck single-coil is item 9, bridge humbucker item 14.
        {R"({"type": 1, "pickupList": {"neck": 0.001, "middle": 0, "bridge": 0.002}})", R"({"profilingList":[3,5]})", true},
        {R"({"type": 11, "pickupList": {"middle": 0.002}})", R"({"profilingList":[4]})", true},
        // Kind 3 would read item 6t + p, for type 0 the measured responses.
        {R"({"type": 0, "pickupList": {"neck": 0.003}})", R"({"profilingList":null})", false},
        {R"({"type": 12, "pickupList": {"neck": 0.001}})", R"({"profilingList":null})", false},
        {R"({"type": -1, "pickupList": {"neck": 0.002}})", R"({"profilingList":null})", false},
        {R"({"type": "one", "pickupList": {"neck": 0.001}})", R"({"profilingList":null})", false},
        // The last pickup handled decides.
        {R"({"type": 2, "pickupList": {"neck": 0.001, "bridge": 0.004}})", R"({"profilingList":[3]})", false},
    };
    for (const auto& row : rows) {
        const Json::Value added = run("AddInstrument", row.args);
        EXPECT_EQ(compact(added["data"]), row.data) << row.args;
        EXPECT_EQ(added["isSuccess"].asBool(), row.success) << row.args;
    }
    // Instruments stand in the order they were added, so entry 0 is the row with type 1.
    const std::string typeOne = run("GetInstrumentList")[0]["instrumentId"].asString();
    EXPECT_EQ(floats(stored(typeOne, 3)), blockItem(9));
    EXPECT_EQ(floats(stored(typeOne, 5)), blockItem(14));
    // Entry 2 is the row with kind 3: its instrument was listed although adding it reported no
    // success, but no profile was stored.
    EXPECT_TRUE(stored(run("GetInstrumentList")[2]["instrumentId"].asString(), 3).isNull());
}

TEST_F(GuitarModelingFamily, ChangingAPickupReplacesItsSlots)
{
    // Starts with a default for the single-coil neck in slot 3 and one for the humbucker bridge in
    // slot 5.
    const std::string id = run("AddInstrument", R"({"nickName": "A", "type": 0,
        "pickupList": {"neck": 0.001, "middle": 0, "bridge": 0.002}})")["instrumentId"].asString();
    // Sends type 0 and body 1 on every call, so between calls only the name and the pickups
    // differ.
    const auto set = [&](const std::string& nick, const std::string& pickups) {
        return run("SetInstrument", R"({"instrumentId": ")" + id + R"(", "nickName": ")" + nick +
                                        R"(", "type": 0, "body": 1, "pickupList": )" + pickups + "}");
    };

    // Bridge from humbucker to single-coil: slots 2 and 5 go, the
    // single-coil default comes back as slot 5.
    EXPECT_EQ(compact(set("A", R"({"neck": 0.001, "middle": 0, "bridge": 0.001})")),
              R"({"data":{"profilingList":[3,5]},"isSuccess":true})");
    // Item 5 is the single-coil default of the bridge for type 0; item 8, the humbucker, was there
    // before.
    EXPECT_EQ(floats(stored(id, 5)), blockItem(5));

    // Neck off: slots 0 and 3 go, nothing comes.
    EXPECT_EQ(compact(set("A", R"({"neck": 0, "middle": 0, "bridge": 0.001})")),
              R"({"data":{"profilingList":[5]},"isSuccess":true})");
    EXPECT_TRUE(stored(id, 3).isNull());

    // Only the name: stored, nothing else changes.
    EXPECT_EQ(compact(set("B", R"({"neck": 0, "middle": 0, "bridge": 0.001})")),
              R"({"data":{"profilingList":[5]},"isSuccess":true})");
    EXPECT_EQ(run("GetInstrumentList")[0]["nickName"], "B");
    // The instrument was added without a body, so the 1 comes from these changes.
    EXPECT_EQ(run("GetInstrumentList")[0]["body"], 1);

    // Another type is not stored but chooses the new defaults.
    EXPECT_EQ(compact(run("SetInstrument", R"({"instrumentId": ")" + id + R"(", "type": 2,
        "pickupList": {"neck": 0, "middle": 0.002, "bridge": 0.001}})")),
              R"({"data":{"profilingList":[5,4]},"isSuccess":true})");
    // Item 19: type 2, middle pickup, humbucker. The bridge did not change, so slot 5 keeps its
    // place in the list and slot 4 is added behind it.
    EXPECT_EQ(floats(stored(id, 4)), blockItem(6 * 2 + 1 + 6));
    // The stored type is still the one given when the instrument was added.
    EXPECT_EQ(run("GetInstrumentList")[0]["type"], 0);

    EXPECT_EQ(reply("SetInstrument", R"({"instrumentId": "unknown", "pickupList": {"neck": 0.001}})"),
              R"({"data":{"profilingList":null},"isSuccess":false})");
    EXPECT_EQ(reply("DeleteInstrument", R"({"instrumentId": "unknown"})"), R"({"isSuccess":false})");
    EXPECT_EQ(reply("DeleteInstrument", R"({"instrumentId": ")" + id + R"("})"), R"({"isSuccess":true})");
    EXPECT_EQ(reply("GetInstrumentList"), "[]");
}

TEST_F(GuitarModelingFamily, FinishingAProfileNeedsTheBlocksMeasurement)
{
    // Three pickups bring the three defaults 3, 4 and 5, which the steps below replace one at a
    // time.
    const std::string id = run("AddInstrument", R"({"type": 0,
        "pickupList": {"neck": 0.001, "middle": 0.001, "bridge": 0.002}})")["instrumentId"].asString();
    const std::string args = R"({"instrumentId": ")" + id + R"(", "pickupType": )";

    // Slot 4 into the block makes the middle pickup the measured one.
    EXPECT_EQ(reply("LoadProfilingData", args + "4}"), R"({"isSuccess":true})");
    const std::vector<float> middle = blockItem(1);
    // Loading copied the middle default, item 4, into item 1, where the block keeps the middle
    // measurement.
    EXPECT_EQ(middle, blockItem(4));

    EXPECT_EQ(reply("FinishProfiling", args + "1}"), R"({"isSuccess":true})");
    // The measurement takes over from the default of the same pickup: 4 leaves the list and 1 is
    // added at its end.
    EXPECT_EQ(profilingListOf(id), "[3,5,1]");
    EXPECT_TRUE(stored(id, 4).isNull());
    EXPECT_EQ(floats(stored(id, 1)), middle);

    // A default slot number stores the same pickup's measurement as slot 1.
    EXPECT_EQ(reply("FinishProfiling", args + "4}"), R"({"isSuccess":true})");
    EXPECT_EQ(profilingListOf(id), "[3,5,1,1]");

    // The neck has no measurement: its slots stay.
    for (const char* slot : {"0}", "6}", "-1}"}) {
        // 0 is a pickup without a measurement; 6 and -1 lie outside the slots.
        EXPECT_EQ(reply("FinishProfiling", args + slot), R"({"isSuccess":false})") << slot;
        EXPECT_EQ(profilingListOf(id), "[3,5,1,1]") << slot;
    }
    // A refused finish must leave the old default in place, so nothing may be removed before the
    // measurement is known to exist.
    EXPECT_FALSE(stored(id, 3).isNull());
}

TEST_F(GuitarModelingFamily, LoadingAProfileSucceedsOnlyWhenTheBlockTakesIt)
{
    const std::string id = run("AddInstrument", R"({"type": 0, "pickupList": {"bridge": 0.002}})")["instrumentId"].asString();
    const std::string args = R"({"instrumentId": ")" + id + R"(", "pickupType": )";
    EXPECT_EQ(reply("LoadProfilingData", args + "5}"), R"({"isSuccess":true})");
    // Slot 5 holds the humbucker bridge default, item 8, and loading it fills the bridge
    // measurement, item 2.
    EXPECT_EQ(blockItem(2), blockItem(8));

    // The instrument has no neck pickup, so slot 3 has nothing to load.
    EXPECT_EQ(reply("LoadProfilingData", args + "3}"), R"({"isSuccess":false})");
    // A stored response the block refuses (too short).
    manager().AddProfilingData(id, 0, parseJson("[1, 2, 3]"));
    EXPECT_EQ(reply("LoadProfilingData", args + "0}"), R"({"isSuccess":false})");
}

TEST_F(GuitarModelingFamily, PresetsRecordTheBlockAndLoadTheirProfile)
{
    const std::string id = run("AddInstrument", R"({"nickName": "Jazz", "type": 0,
        "pickupList": {"neck": 0.002}})")["instrumentId"].asString();
    // Set before saving, so both presets record 0.25 for this parameter.
    run("SetFxParameter", R"({"index": 8, "value": 0.25})");
    const std::string args = R"({"presetName": "Warm", "instrumentId": ")" + id + R"(", "pickupType": 3})";
    const Json::Value first = run("SaveAsPreset", args);
    const Json::Value second = run("SaveAsPreset", args);
    EXPECT_TRUE(first["isSuccess"].asBool());
    // Saving the same arguments twice makes two presets with ids of their own. Neither becomes the
    // current one, since only loading does that.
    EXPECT_NE(first["presetId"], second["presetId"]);
    EXPECT_EQ(reply("GetCurrentPreset"), R"({"presetId":""})");

    const Json::Value presets = run("GetPresetList");
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0]["nickName"], "Jazz");
    EXPECT_EQ(presets[0]["pickupType"], 3);
    // One entry for each block parameter, 0 to 14.
    EXPECT_EQ(presets[0]["param"].size(), 15u);
    EXPECT_EQ(presets[0]["param"][8]["value"].asFloat(), 0.25f);

    const std::string firstId = first["presetId"].asString();
    // Changes the block and saves over the first preset alone. The second still holds 0.25, which
    // loading it must bring back.
    run("SetFxParameter", R"({"index": 8, "value": 0.75})");
    EXPECT_EQ(reply("SavePreset", R"({"presetId": ")" + firstId + R"(", "presetName": "Bright", "instrumentId": ")" + id +
                                      R"(", "pickupType": 3})"),
              R"({"isSuccess":true})");
    EXPECT_EQ(run("GetPresetList")[0]["presetName"], "Bright");
    EXPECT_EQ(reply("SavePreset", R"({"presetId": "unknown"})"), R"({"isSuccess":false})");

    const std::string secondId = second["presetId"].asString();
    EXPECT_EQ(reply("LoadPreset", R"({"presetId": ")" + secondId + R"("})"), R"({"isSuccess":true})");
    EXPECT_EQ(run("GetFxParameter", R"({"index": 8})").asFloat(), 0.25f);
    // Loading a preset also loads the profile it names: slot 3 holds the humbucker neck default,
    // item 6, which goes into item 0.
    EXPECT_EQ(blockItem(0), blockItem(6));
    EXPECT_EQ(run("GetCurrentPreset")["presetId"], secondId);

    EXPECT_EQ(reply("LoadPreset", R"({"presetId": "gone"})"), R"({"isSuccess":false})");
    // An id that leads to no preset still becomes the current one, but a call without an id leaves
    // the current one as it was.
    EXPECT_EQ(reply("GetCurrentPreset"), R"({"presetId":"gone"})");
    EXPECT_EQ(reply("LoadPreset"), R"({"isSuccess":false})");
    EXPECT_EQ(reply("GetCurrentPreset"), R"({"presetId":"gone"})");

    EXPECT_EQ(reply("DeletePreset", R"({"presetId": ")" + firstId + R"("})"), R"({"isSuccess":true})");
    // The second deletion finds nothing and says so.
    EXPECT_EQ(reply("DeletePreset", R"({"presetId": ")" + firstId + R"("})"), R"({"isSuccess":false})");
    EXPECT_EQ(run("GetPresetList").size(), 1u);
}

TEST_F(GuitarModelingFamily, TheTemporaryPresetIsRecordedAndAppliedAgain)
{
    // A new processor has no temporary preset: there is nothing to load and the parameters are not
    // ready.
    EXPECT_EQ(reply("LoadTempPreset"), R"({"isSuccess":false})");
    EXPECT_EQ(reply("IsFxParameterReady"), "false");
    // Without an instrument id the save fails, and the parameters stay not ready.
    EXPECT_EQ(reply("SaveTempPreset", R"({"presetId": "p", "pickupType": 3})"), R"({"isSuccess":false})");
    EXPECT_EQ(reply("IsFxParameterReady"), "false");

    const std::string id = run("AddInstrument", R"({"type": 0, "pickupList": {"neck": 0.001}})")["instrumentId"].asString();
    run("SetFxParameter", R"({"index": 9, "value": 0.625})");
    EXPECT_EQ(reply("SaveTempPreset", R"({"presetId": "p", "instrumentId": ")" + id + R"(", "pickupType": 3})"),
              R"({"isSuccess":true})");
    EXPECT_EQ(reply("IsFxParameterReady"), "true");

    // Moves the parameter away from the recorded 0.625, so that finding it again proves that
    // loading applied it.
    run("SetFxParameter", R"({"index": 9, "value": 0.1})");
    // The page gets back the ids and the pickup slot it saved, without the parameter values.
    EXPECT_EQ(reply("LoadTempPreset"),
              R"({"data":{"instrumentId":")" + id + R"(","pickupType":3,"presetId":"p"},"isSuccess":true})");
    EXPECT_EQ(run("GetFxParameter", R"({"index": 9})").asFloat(), 0.625f);
    // The profile comes back with the preset: the single-coil neck default, item 3, is in item 0.
    EXPECT_EQ(blockItem(0), blockItem(3));
}

TEST_F(GuitarModelingFamily, AFailedWriteIsReportedAsFailure)
{
    // A file where the list folder belongs.
    fs::create_directories(listFolder().parent_path());
    // Blocks the folder, so no list can be written. The file stays behind, and the next fixture's
    // remove_all deletes a file as readily as a folder.
    testfiles::writeText(listFolder(), "x");
    LogCapture log;
    const Json::Value added = run("AddInstrument", R"({"type": 0, "pickupList": {"neck": 0.001}})");
    EXPECT_FALSE(added["isSuccess"].asBool());
    EXPECT_FALSE(run("SaveAsPreset", R"({"presetName": "x"})")["isSuccess"].asBool());
    // Two commands fail here. Adding an instrument can concern two list files, so more than two
    // lines are accepted.
    EXPECT_GE(log.startingWith("ERROR|preset|failed to write the list file ").size(), 2u);
}

TEST_F(GuitarModelingFamily, TheMonitorSendsTheInputStatusEveryHalfSecondUntilStopped)
{
    // Stopping with no monitor running still answers true, while a second start below is refused
    // with false.
    EXPECT_EQ(reply("StopMonitorInputSound"), "true");
    // Taken before the start, so the first wait can only be measured as too long, never as too
    // short.
    const auto started = Clock::now();
    EXPECT_EQ(reply("StartMonitorInputSound"), "true");
    EXPECT_EQ(reply("StartMonitorInputSound"), "false");
    // This is the message thread, so its loop has to run for the events to arrive. Three of them
    // take about 1.5 seconds, well within the limit.
    ASSERT_TRUE(FamilyRig::pumpUntil([&] { return monitorEvents().size() >= 3; }, 4000));
    const auto events = monitorEvents();
    EXPECT_EQ(events[0], kMonitorEvent + "{\n   \"input_check_flag\" : 0.0,\n   \"input_level_status\" : 0.0\n}\n)");
    {
        // The times are read under the webview's lock because the monitor is still running and may
        // add to them.
        std::lock_guard guard(webview.lock);
        const auto first = webview.scriptTimes[0] - started;
        // 50 ms below the half second allows for timer jitter. The upper bound is two periods, so
        // a missed event would show.
        EXPECT_GE(first, 450ms);
        EXPECT_LT(first, 1000ms);
        for (size_t k = 1; k < 3; ++k) {
            const auto gap = webview.scriptTimes[k] - webview.scriptTimes[k - 1];
            EXPECT_GE(gap, 450ms) << k;
            EXPECT_LT(gap, 1000ms) << k;
        }
    }

    const auto stopping = Clock::now();
    EXPECT_EQ(reply("StopMonitorInputSound"), "true");
    // Stopping must not wait for the rest of the half second.
    EXPECT_LT(Clock::now() - stopping, 100ms);
    const size_t sent = monitorEvents().size();
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(monitorEvents().size(), sent);

    // A new start is a new monitor: its first event comes half a second later.
    const auto restarted = Clock::now();
    EXPECT_EQ(reply("StartMonitorInputSound"), "true");
    ASSERT_TRUE(FamilyRig::pumpUntil([&] { return monitorEvents().size() > sent; }, 2000));
    {
        std::lock_guard guard(webview.lock);
        // The last script is the first event of the new monitor. A period carried over from the
        // old one could bring it too early.
        EXPECT_GE(webview.scriptTimes.back() - restarted, 450ms);
    }
}

TEST_F(GuitarModelingFamily, InInputCheckTheFlagRisesAfterFourSecondsOfGoodInput)
{
    constexpr double kRate = 44100.0;
    processor->prepareToPlay(kRate, 512);
    // Puts the block into the state the flag needs, one of those that take the live signal path
    // out.
    run("SetFxParameter", R"({"index": 0, "value": 0.25})");
    std::atomic<long> played{0};
    std::atomic<bool> stop{false};
    // A steady tone at four times the real pace.
    std::thread audio([&] {
        float phase = 0.0f;
        std::vector<float> input(512);
        while (!stop.load()) {
            for (float& s : input) {
                s = 0.05f * std::sin(phase);
                // Wrapping at a full turn keeps the phase small, because a float that kept growing
                // would lose the precision of its steps.
                phase = std::fmod(phase + 2.0f * 3.14159265f * 196.0f / static_cast<float>(kRate), 2.0f * 3.14159265f);
            }
            play(input, 512);
            played += 512;
            // 512 samples at 44100 Hz last about 11.6 ms, a quarter of which is 2.9 ms. A sleep
            // may run longer but not shorter, so four times is the highest pace.
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(512 / kRate / 4.0 * 1e6)));
        }
    });
    run("StartMonitorInputSound");
    long playedAtRise = -1;
    bool goodLevelSeen = false;
    // The result is not needed: if the time runs out, playedAtRise stays -1 and the assertion
    // below fails.
    FamilyRig::pumpUntil(
        [&] {
            for (const auto& event : monitorEvents()) {
                // Cuts off the script's start and its closing bracket, which leaves the JSON
                // argument.
                const Json::Value payload = parseJson(event.substr(kMonitorEvent.size(), event.size() - kMonitorEvent.size() - 1));
                goodLevelSeen = goodLevelSeen || payload["input_level_status"].asFloat() == 2.0f;
                // Every pass goes through all events from the beginning, so only the first one
                // with the flag set may record the count.
                if (payload["input_check_flag"].asFloat() == 1.0f && playedAtRise < 0)
                    playedAtRise = played.load();
            }
            return playedAtRise >= 0;
        },
        8000);
    run("StopMonitorInputSound");
    // The audio thread has to be joined before any assertion can leave the test, because
    // destroying a running std::thread ends the program.
    stop = true;
    audio.join();
    EXPECT_TRUE(goodLevelSeen);
    ASSERT_GE(playedAtRise, 0);
    // Measured in samples played, not in clock time, so a slow machine does not matter. Four
    // seconds are 176400 samples, reached with the 345th block.
    EXPECT_GE(static_cast<double>(playedAtRise) / kRate, 4.0);
    // The payload starts with a brace, a line break and three spaces, five characters before the
    // first key. The first event must still show the flag down.
    EXPECT_EQ(monitorEvents()[0].find("\"input_check_flag\" : 0.0"), kMonitorEvent.size() + 5);
}

// Works without the fixture, because the files have to exist before the processor is built. It
// therefore clears the folder itself at both ends.
TEST(GuitarModelingStart, TheListsAreReadBeforeTheTemporaryPresetIsChosen)
{
    fs::remove_all(listFolder());
    // The preset written below names no pickup slot, so one has to come from this list.
    testfiles::writeText(listFolder() / "InstrumentList.json",
                         R"({"InstrumentList": [{"instrumentId": "g", "profilingList": [5, 3]}]})");
    testfiles::writeText(listFolder() / "ProfilingList.json", R"({"ProfilingDataList": [{"instrumentId": "g"}]})");
    testfiles::writeText(listFolder() / "PresetList.json",
                         R"({"GuitarModelingPresetList": [{"presetId": "p", "instrumentId": "g", "param": []}]})");
    {
        // The scope ends this processor before the preset file is damaged and a second one starts.
        QvAudioProcessor processor;
        // Slot 5 was chosen because it comes first in the instrument's list, not because of its
        // size. With the instruments not yet read there would be no slot to find.
        EXPECT_EQ(compact(processor.appModel().project()->guitarModeling()->manager().tempPresetInfo()),
                  R"({"instrumentId":"g","param":[],"pickupType":5,"presetId":"p"})");
    }
    // A damaged preset file: one line at start, the other lists still read.
    testfiles::writeText(listFolder() / "PresetList.json", "{");
    // Has to listen before the processor is built, since the line is written during its
    // construction.
    LogCapture log;
    QvAudioProcessor processor;
    EXPECT_EQ(log.startingWith("ERROR|preset|PresetList.json ").size(), 1u);
    // Without a readable preset list the temporary preset names none.
    EXPECT_EQ(processor.appModel().project()->guitarModeling()->manager().tempPresetInfo()["presetId"], "");
    fs::remove_all(listFolder());
}

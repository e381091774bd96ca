/*
 * Drives the "MIDIControl" command family the way the page does, by name with JSON arguments, and
 * checks what it leaves behind. The fixture writes a small preset library to disk, builds a
 * processor that uses the real preset menu, loads a split chain and registers the handler on that
 * processor's MIDI processor and path model. Global bindings are read back through settings(),
 * effect bindings through query() or the path's serialized MIDI data, and host notifications
 * through rig.editor.params. The library has to be on disk before the processor is built, and a
 * chain has to be loaded before path() is used.
 */
#include "FamilyRig.h"
#include "ProcessorFakes.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/MidiNativeCommandHandler.h"
#include "core/PresetMenu/PresetMenu.h"
#include "core/ProductConstant.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using testfiles::readText;
using testfiles::writeText;

// Serves twice: the table test compares its size with the family's command count, and the last
// sweep sends bad arguments to each name. A command added to the family has to be added here too,
// or the count check fails.
const char* const kCommands[] = {"UpdateFxAssignments", "QueryGlobalSetting", "NewAssignment", "DeleteAssignment",
                                 "UpdateAssignment", "Enable", "Disable", "SelectChannel", "StartMIDILearn",
                                 "QueryFxAssignments", "SetCcNumber", "SetAutomationProgramNumber",
                                 "SaveMidiSetting", "LoadMidiSetting"};

const std::string kBank = "B1FA0000-0000-0000-0000-000000000001";
const std::string kFirst = "0B000000-0000-0000-0000-0000000000F1";
const std::string kSecond = "0B000000-0000-0000-0000-0000000000F2";
// Not written by writeLibrary(), so a binding to it counts as pointing at a preset that no longer
// exists.
const std::string kGone = "0B000000-0000-0000-0000-0000000000FF";

// The amp, then a splitter whose paths hold the cabinet and the spring
// tank, then the mixer.
const char* kSplitChain = R"({"name": "Split", "sigPath": [
    {"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi", "id": "a", "active": true},
    {"dspId": "Splitter", "sigPath": [{"type": "dualPath", "sigPaths": [
        {"index": 0, "Fx": [{"dspId": "DorvelCab", "id": "a", "active": true}]},
        {"index": 1, "Fx": [{"dspId": "Amp.SpringReverbTank", "id": "s", "active": true}]}]}]},
    {"dspId": "Mixer", "channels": []}]})";

// One user bank with two presets.
void writeLibrary()
{
    // Wiping the folder first keeps a midi.json saved by one test from being loaded by the next.
    const fs::path root = product_constant::docGlobalPresetsPath();
    fs::remove_all(root);
    writeText(root / "bank.json", R"({"LiveBanks": [{"bank_uuid": ")" + kBank +
                                      R"(", "bank_name": "Midi", "bank_type": "user"}], "Favorites": []})");
    writeText(root / kBank / "preset.json", R"({"LivePresets": [{"preset_uuid": ")" + kFirst +
                                                R"(", "preset_name": "first"}, {"preset_uuid": ")" + kSecond +
                                                R"(", "preset_name": "second"}]})");
    // Both presets share one chain, so they differ just by uuid and folder.
    for (const std::string& uuid : {kFirst, kSecond}) {
        writeText(root / kBank / uuid / "data.json", kSplitChain);
        writeText(root / kBank / uuid / "meta.json", R"({"name": "preset"})");
    }
}

// Fixture that owns the processor and the rig. Commands go in through run() or send(), and the
// other helpers read the processor's own state, so a test compares a reply with its real effect.
class MidiControl : public testing::Test {
protected:
    MidiControl()
    {
        writeLibrary();
        // The factory decides which menu the processor gets while it is constructed. The real menu
        // is needed here because presets are looked up in the library and the current preset
        // selects the midi.json folder. The fake is installed straight afterwards for processors
        // built later in the same run.
        qv::setPresetMenuManagerFactory([] { return std::make_unique<qv::PresetMenu>(); });
        processor = std::make_unique<QvAudioProcessor>();
        qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
        // The cast gives null if the processor holds another kind of menu. Tests use the pointer
        // unchecked, so the factory has to be set before the processor is constructed.
        library = dynamic_cast<qv::PresetMenu*>(processor->presetMenuManager());
        processor->liveSigPathModel().loadPresetFromString(kSplitChain);
        rig.processor = processor.get();
        // The handler gets the very objects that settings() and path() read, so a command's effect
        // shows up there directly.
        rig.add<MidiNativeCommandHandler>("MIDIControl", &processor->midiProcessor(), &processor->liveSigPathModel());
    }

    // Takes the arguments as JSON text; send() is for arguments built as values, such as those
    // holding an effect address.
    Json::Value run(const std::string& command, const std::string& args = "")
    {
        return rig.run("MIDIControl." + command, parseJson(args));
    }
    Json::Value send(const std::string& command, const Json::Value& args) { return rig.run("MIDIControl." + command, args); }
    Json::Value settings() { return processor->midiProcessor().settings(); }
    // Dereferences the model's path without a check, so it needs the chain the constructor loads.
    qv::LiveSigPathImpl& path() { return *processor->liveSigPathModel().m_liveSigPath; }

    // The address of the first member that matches, as the page sends it.
    template <class Member>
    Json::Value address(const std::function<bool(const Member&)>& match = [](const Member&) { return true; })
    {
        // Stays null when no member matches, so a wrong predicate sends a null address instead of
        // failing here.
        Json::Value found;
        path().forEachConstProcessor([&](const qv::FxIndex& index, const qv::audioprocessor::AudioProcessor* p, bool& stop) {
            const auto* member = dynamic_cast<const Member*>(p);
            // Returning without setting stop moves on to the next member; a match sets it, so the
            // first one found wins.
            if (member == nullptr || !match(*member))
                return;
            found["group"] = index.group;
            found["channel"] = index.channel;
            found["index"] = index.index;
            stop = true;
        });
        return found;
    }
    Json::Value spring()
    {
        return address<CFxMidiDeco>([](const CFxMidiDeco& fx) { return fx.uniqueId() == "s"; });
    }
    // The amp and the cabinet both carry the id "a" in the chain, so the amp is picked by kind and
    // not by id.
    Json::Value amp() { return address<CFxMidiDeco>([](const CFxMidiDeco& fx) { return fx.isAmp(); }); }
    // The query takes the address under "effect_index", while "UpdateFxAssignments" takes it under
    // "index".
    Json::Value query(const Json::Value& at)
    {
        Json::Value args;
        args["effect_index"] = at;
        return send("QueryFxAssignments", args);
    }
    // "UpdateFxAssignments" with the same pair for the power and every
    // parameter of the spring tank.
    Json::Value assignSpringEverywhere(int controller, int slot)
    {
        // Every parameter gets the same slot, and a slot has one holder. Callers therefore pass -1
        // as the slot; a controller number can be shared freely.
        Json::Value pair;
        pair["control_number"] = controller;
        pair["automation_parameter"] = slot;
        Json::Value args;
        args["index"] = spring();
        args["power"] = pair;
        // The length comes from the effect's own reply, so the update covers each parameter the
        // tank reports.
        for (Json::ArrayIndex i = 0; i < query(spring())["parameters"].size(); ++i)
            args["parameters"].append(pair);
        return send("UpdateFxAssignments", args);
    }
    fs::path midiFile(const std::string& uuid) const
    {
        return product_constant::docGlobalPresetsPath() / kBank / uuid / "midi.json";
    }

    FamilyRig rig;
    std::unique_ptr<QvAudioProcessor> processor;
    qv::PresetMenu* library = nullptr;
};

} // namespace

TEST_F(MidiControl, TableHoldsItsCommandsUnderExactNames)
{
    // Equal counts together with every listed name being found mean that the family has no command
    // beyond the list, as the listed names are distinct.
    const auto& family = *rig.families.at("MIDIControl");
    EXPECT_EQ(family.commandCount(), std::size(kCommands));
    for (const char* name : kCommands)
        EXPECT_TRUE(family.hasCommand(name)) << name;
}

TEST_F(MidiControl, NewAssignmentsAddEachBehaviourOnce)
{
    // The rows run in order on one processor, so each depends on those before it. The second fails
    // with -1 because the text "64" in the first already bound the same number. Types are matched
    // by exact case, so "CC" gives -2, as does a missing type. Controller 128 lies above MIDI's
    // top value of 127 and gives -1. Text is read by its leading digits: "x" becomes 0 and "5th"
    // becomes 5.
    const struct {
        const char* args;
        int reply;
    } rows[] = {
        {R"({"type": "cc", "behavior": "preset.preset+", "control_number": "64"})", 0},
        {R"({"type": "cc", "behavior": "preset.preset+", "control_number": 64})", -1},
        {R"({"type": "CC", "behavior": "preset.preset+", "control_number": 65})", -2},
        {R"({"type": "cc", "behavior": "utility.tuner", "control_number": 128})", -1},
        {R"({"type": "cc", "behavior": "utility.tuner", "control_number": "x"})", 0},
        {R"({"type": "pc", "behavior": "switch.scene1", "pc_number": "5th"})", 0},
        {R"({"type": "pc", "behavior": "utility.tuner", "pc_number": 5})", -1},
        {R"({"behavior": "utility.tuner", "pc_number": 6})", -2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run("NewAssignment", row.args), row.reply) << row.args;
    EXPECT_EQ(settings()["control_number"], parseJson(R"({"64": ["preset.preset+"], "0": ["utility.tuner"]})"));
    EXPECT_EQ(settings()["program_change"], parseJson(R"({"5": ["switch.scene1"]})"));
    EXPECT_EQ(processor->midiProcessor().ccBehaviorNames(64), std::vector<std::string>{"preset.preset+"});
    EXPECT_EQ(run("QueryGlobalSetting"), settings());

    // A program's plain name is not the object form "pc" deletes.
    EXPECT_EQ(run("DeleteAssignment", R"({"type": "pc", "behavior": "switch.scene1", "pc_number": 5})"), 0);
    // The reply 0 does not prove a removal: the binding is still there.
    EXPECT_EQ(processor->midiProcessor().pcBehaviorNames(5), std::vector<std::string>{"switch.scene1"});
    EXPECT_EQ(run("DeleteAssignment", R"({"type": "cc", "behavior": "preset.preset+", "control_number": "64"})"), 0);
    // An unknown type is also answered with 0 here, unlike in "NewAssignment", and controller 0
    // keeps its behaviour.
    EXPECT_EQ(run("DeleteAssignment", R"({"type": "other", "behavior": "utility.tuner", "control_number": 0})"), 0);
    EXPECT_EQ(settings()["control_number"], parseJson(R"({"0": ["utility.tuner"]})"));
    EXPECT_TRUE(processor->midiProcessor().ccBehaviorNames(64).empty());
}

TEST_F(MidiControl, UpdateAssignmentMovesABehaviourToAnotherNumber)
{
    ASSERT_EQ(run("NewAssignment", R"({"type": "cc", "behavior": "utility.tuner", "control_number": 3})"), 0);
    EXPECT_EQ(run("UpdateAssignment", R"({"type": "cc", "behavior": "utility.tuner", "old_number": 3, "new_number": 10})"), 0);
    EXPECT_EQ(settings()["control_number"], parseJson(R"({"10": ["utility.tuner"]})"));
    // The behaviour already sits on 10, so there is nothing to add and the reply is -1.
    EXPECT_EQ(run("UpdateAssignment", R"({"type": "cc", "behavior": "utility.tuner", "old_number": 10, "new_number": 10})"), -1);
    // Onto its own number where it is not yet: added and kept.
    EXPECT_EQ(run("UpdateAssignment", R"({"type": "cc", "behavior": "utility.tap_bpm", "old_number": 20, "new_number": 20})"), 0);
    EXPECT_EQ(settings()["control_number"]["20"], parseJson(R"(["utility.tap_bpm"])"));
    EXPECT_EQ(run("UpdateAssignment", R"({"type": "Cc", "behavior": "utility.tuner", "old_number": 1, "new_number": 2})"), -2);
    // A program change with a plain behaviour gets no number back, just null. The "preset.goto"
    // moves in the next test do get one.
    EXPECT_TRUE(run("UpdateAssignment", R"({"type": "pc", "behavior": "switch.scene1", "old_number": 1, "new_number": 2})").isNull());
    // Numbers are read as integers only.
    EXPECT_EQ(run("UpdateAssignment", R"({"type": "cc", "behavior": "utility.tuner", "old_number": "10", "new_number": "30"})"), 0);
    // Both texts are read as 0, so the call becomes a move from 0 to 0 and adds the tuner there.
    // "NewAssignment" differs: it does convert a text such as "64".
    EXPECT_EQ(settings()["control_number"]["0"], parseJson(R"(["utility.tuner"])"));
}

TEST_F(MidiControl, APresetGotoReplacesOnlyAnEntryOfAPresetThatIsGone)
{
    // Program 99 is used below as an old number that holds nothing, which turns the move into a
    // plain add.
    const auto move = [&](const std::string& preset, int from, int to) {
        Json::Value args;
        args["type"] = "pc";
        args["behavior"] = "preset.goto";
        args["bank_id"] = "any bank";
        args["preset_id"] = preset;
        args["old_number"] = from;
        args["new_number"] = to;
        return send("UpdateAssignment", args);
    };
    // The stored form of a goto is an object with its bank and preset, where other behaviours are
    // stored as plain names.
    const auto entry = [](const std::string& preset) {
        Json::Value value;
        value["behavior"] = "preset.goto";
        value["bank_id"] = "any bank";
        value["preset_id"] = preset;
        return value;
    };
    ASSERT_EQ(move(kGone, 99, 7), 0);
    EXPECT_EQ(move(kSecond, 99, 7), 0);
    // A single element shows that the second preset replaced the missing one and was not appended
    // beside it.
    Json::Value only(Json::arrayValue);
    only.append(entry(kSecond));
    EXPECT_EQ(settings()["program_change"]["7"], only);
    EXPECT_EQ(processor->midiProcessor().pcBehaviorNames(7), std::vector<std::string>{"preset.goto"});
    // The second preset is in the library: program 7 stays taken.
    EXPECT_EQ(move(kFirst, 99, 7), -1);
    // Moved on: the old program lets it go.
    EXPECT_EQ(move(kSecond, 7, 8), 0);
    // The key itself goes with its last entry; no empty array stays behind.
    EXPECT_FALSE(settings()["program_change"].isMember("7"));

    // The delete request repeats the stored bank and preset beside the type and program number, so
    // it matches the object form.
    Json::Value remove = entry(kSecond);
    remove["type"] = "pc";
    remove["pc_number"] = 8;
    EXPECT_EQ(send("DeleteAssignment", remove), 0);
    EXPECT_FALSE(settings()["program_change"].isMember("8"));
    EXPECT_TRUE(processor->midiProcessor().pcBehaviorNames(8).empty());
}

TEST_F(MidiControl, ChannelsSwitchAndLearn)
{
    // The result is sorted, the repeated 3 is kept once, and 20 is dropped because MIDI channels
    // run from 1 to 16.
    run("SelectChannel", "[3, 1, 3, 20]");
    EXPECT_EQ(settings()["listen_channels"], parseJson("[1, 3]"));
    // With 0 in the list the result is empty, although 5 alone would be a valid channel.
    run("SelectChannel", "[0, 5]");
    EXPECT_EQ(settings()["listen_channels"], parseJson("[]"));
    // An object's values are read like an array's: 16 stays, the text "2" is dropped and 4.5 is
    // cut to 4.
    run("SelectChannel", R"({"a": 16, "b": "2", "c": 4.5})");
    EXPECT_EQ(settings()["listen_channels"], parseJson("[4, 16]"));

    EXPECT_TRUE(run("Disable").isNull());
    EXPECT_EQ(settings()["enabled"], false);
    run("Enable");
    EXPECT_EQ(settings()["enabled"], true);

    using namespace std::chrono;
    const auto now = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
    // The learn start is stamped from the clock, so the test brackets it between two readings
    // instead of expecting an exact value.
    const auto before = now();
    EXPECT_TRUE(run("StartMIDILearn").isNull());
    EXPECT_GE(processor->midiProcessor().learnStartMs.load(), before);
    EXPECT_LE(processor->midiProcessor().learnStartMs.load(), now());
}

TEST_F(MidiControl, EffectAssignmentsAreSetQueriedAndToldToTheHost)
{
    const Json::Value fresh = query(spring());
    // The update below addresses parameters 0 and 1, so the tank needs at least two.
    ASSERT_GT(fresh["parameters"].size(), 1u);
    EXPECT_EQ(fresh["power"], parseJson(R"({"control_number": -1, "automation_parameter": -1})"));

    Json::Value args;
    args["index"] = spring();
    args["power"] = parseJson(R"({"control_number": 64, "automation_parameter": 3})");
    args["parameters"] = parseJson(R"([{"control_number": 10, "automation_parameter": 4}, {"control_number": -1}])");
    EXPECT_EQ(send("UpdateFxAssignments", args), 0);
    const Json::Value assigned = query(spring());
    EXPECT_EQ(assigned["power"], parseJson(R"({"control_number": 64, "automation_parameter": 3})"));
    EXPECT_EQ(assigned["parameters"][0], parseJson(R"({"control_number": 10, "automation_parameter": 4})"));
    // Without its slot a parameter binds slot 0, as the page expects.
    EXPECT_EQ(assigned["parameters"][1], parseJson(R"({"control_number": -1, "automation_parameter": 0})"));
    CFx* tank = path().getFxFromSigPath(getFxIndexWithKey(args, "index"));
    ASSERT_NE(tank, nullptr);
    // The host hears one slot and value pair for each binding, power first and then the parameters
    // in order. Power reports 1.0 on slot 3 as the tank is active, and the second parameter
    // reports on slot 0 because its slot was left out.
    EXPECT_EQ(rig.editor.params,
              (std::vector<std::pair<int, float>>{{3, 1.0f}, {4, tank->getParameter(0)}, {0, tank->getParameter(1)}}));

    // Every pair -1: nothing left, and the host hears of nothing.
    rig.editor.params.clear();
    EXPECT_EQ(assignSpringEverywhere(-1, -1), 0);
    EXPECT_EQ(query(spring())["power"], fresh["power"]);
    EXPECT_EQ(query(spring())["parameters"], fresh["parameters"]);
    EXPECT_TRUE(rig.editor.params.empty());
    // With no binding left on any effect the path serializes to null, which other tests use as the
    // sign of a cleared path.
    EXPECT_TRUE(path().serializeMidiData().isNull());
}

TEST_F(MidiControl, ASlotHeldByAnotherParameterIsRefused)
{
    // Replies true when the slot was taken or freed, false when another parameter holds it.
    const auto bind = [&](const Json::Value& at, int knob, int slot) {
        Json::Value args;
        args["effect_index"] = at;
        args["knob_index"] = knob;
        args["program_number"] = slot;
        return send("SetAutomationProgramNumber", args);
    };
    EXPECT_EQ(bind(amp(), 0, 5), true);
    EXPECT_EQ(bind(spring(), 1, 5), false);
    EXPECT_EQ(query(amp())["parameters"][0]["automation_parameter"], 5);
    EXPECT_EQ(query(spring())["parameters"][1]["automation_parameter"], -1);
    // One entry after two calls: the refused binding told the host nothing.
    EXPECT_EQ(rig.editor.params.size(), 1u);

    // The same slot on its own holder again, then freed.
    EXPECT_EQ(bind(amp(), 0, 5), true);
    EXPECT_EQ(bind(amp(), 0, -1), true);
    EXPECT_EQ(query(amp())["parameters"][0]["automation_parameter"], -1);
    // The two calls since the last count, binding again and freeing, add one notification between
    // them.
    EXPECT_EQ(rig.editor.params.size(), 2u);

    // A second parameter taking a held slot fails; the others still apply.
    Json::Value args;
    args["index"] = amp();
    args["parameters"] = parseJson(R"([{"control_number": 1, "automation_parameter": 9},
                                       {"control_number": 2, "automation_parameter": 9}])");
    EXPECT_EQ(send("UpdateFxAssignments", args), -1);
    // The first pair takes slot 9, so the second keeps -1 as its slot, yet its controller number 2
    // is stored. The reply -1 thus does not mean that nothing changed.
    EXPECT_EQ(query(amp())["parameters"][1], parseJson(R"({"control_number": 2, "automation_parameter": -1})"));
}

TEST_F(MidiControl, RoutingMembersListTheirControlsWithOptions)
{
    const Json::Value mixer = query(address<qv::Mixer>());
    ASSERT_EQ(mixer["parameters"].size(), 4u);
    // Routing members differ from effects in two ways: each entry carries "advanced_options", and
    // there is no "power" pair.
    for (const Json::Value& entry : mixer["parameters"])
        EXPECT_EQ(entry, parseJson(R"({"control_number": -1, "automation_parameter": -1, "advanced_options": []})"));
    EXPECT_FALSE(mixer.isMember("power"));
    EXPECT_EQ(query(address<qv::Splitter>())["parameters"].size(), 4u);

    Json::Value args;
    args["effect_index"] = address<qv::Mixer>();
    args["knob_index"] = 2;
    args["cc_number"] = 11;
    EXPECT_TRUE(send("SetCcNumber", args).isNull());
    EXPECT_EQ(query(address<qv::Mixer>())["parameters"][2]["control_number"], 11);

    LogCapture log;
    // No member sits at group 40, so the query answers an empty object and logs a warning instead
    // of an error reply.
    EXPECT_EQ(query(parseJson(R"({"group": 40})")), Json::Value(Json::objectValue));
    EXPECT_TRUE(log.contains("WARN|sigpath|Effect pointer (fx) is null in ProductSigPathGrapherSerializer."));
}

TEST_F(MidiControl, TheCurrentPresetKeepsItsAssignmentsInItsFolder)
{
    library->setCurrentPreset(kFirst);
    run("SaveMidiSetting");
    // Saving with nothing bound still writes a file, which holds the serialized null.
    EXPECT_EQ(readText(midiFile(kFirst)), "null\r\n");
    EXPECT_FALSE(fs::exists(midiFile(kSecond)));
    run("LoadMidiSetting");
    EXPECT_TRUE(path().serializeMidiData().isNull());

    // Slot -1 lets all parameters share controller 21 without competing for one slot.
    ASSERT_EQ(assignSpringEverywhere(21, -1), 0);
    const Json::Value saved = path().serializeMidiData();
    run("SaveMidiSetting");
    EXPECT_EQ(parseJson(readText(midiFile(kFirst))), saved);
    // Clearing the effects in memory first means that the bindings seen after the load can come
    // just from the file.
    ASSERT_EQ(assignSpringEverywhere(-1, -1), 0);
    run("LoadMidiSetting");
    EXPECT_EQ(path().serializeMidiData(), saved);

    // Without a current preset nothing is read, written or cleared.
    library->setCurrentPreset("");
    // The file now disagrees with the effects, which still hold controller 21. A load would clear
    // them and a save would overwrite the "null", so either one would show.
    writeText(midiFile(kFirst), "null");
    run("LoadMidiSetting");
    run("SaveMidiSetting");
    EXPECT_EQ(path().serializeMidiData(), saved);
    EXPECT_EQ(readText(midiFile(kFirst)), "null");

    // A file that does not parse leaves the effects cleared.
    library->setCurrentPreset(kFirst);
    // The effects still hold their bindings at this point, so the null below shows that the failed
    // load cleared them.
    writeText(midiFile(kFirst), "[{");
    LogCapture log;
    run("LoadMidiSetting");
    EXPECT_TRUE(path().serializeMidiData().isNull());
    EXPECT_TRUE(log.contains("ERROR|preset|Load Midi setting failed, path=" + midiFile(kFirst).string()));
}

TEST_F(MidiControl, EveryCommandAnswersArgumentsOfEveryKind)
{
    // A current preset is needed so that the save and load commands get as far as the file instead
    // of stopping early.
    library->setCurrentPreset(kFirst);
    // Gives nearly every field a value of the wrong kind. 1e30 is a number but does not fit an
    // int, which a plain integer conversion in the JSON library rejects by throwing.
    const Json::Value wrong = parseJson(R"({"type": "cc", "behavior": {}, "control_number": [], "pc_number": {},
        "old_number": "x", "new_number": 1e30, "bank_id": [], "preset_id": 5, "index": "x", "effect_index": [1],
        "knob_index": "k", "cc_number": {}, "program_number": "1", "power": [1, 2],
        "parameters": [null, 7, "x", {"control_number": "c", "automation_parameter": []}]})");
    // With a valid type and behaviour the rest of the bad fields reach the goto handling, which
    // the first object cannot reach.
    Json::Value pcWrong = wrong;
    pcWrong["type"] = "pc";
    pcWrong["behavior"] = "preset.goto";
    const Json::Value kinds[] = {Json::Value(), true, 5, -1.5, "text", parseJson(R"([1, "x", {}])"), parseJson("{}"),
                                 wrong, pcWrong};
    LogCapture log;
    for (const char* name : kCommands)
        for (const Json::Value& args : kinds) {
            const Json::Value reply = send(name, args);
            // An "error" member is what the dispatcher answers when a command throws, so its
            // absence means the command coped with the arguments itself. The log check after the
            // loops covers the same failure.
            EXPECT_FALSE(reply.isObject() && reply.isMember("error")) << name << " " << args.toStyledString();
        }
    EXPECT_TRUE(log.startingWith("ERROR|nativecmd|cmd failed").empty());
}

TEST_F(MidiControl, WithoutALiveSignalPathTheEffectCommandsSaySo)
{
    // A model with no chain loaded has no live path. Adding the family again under the same name
    // makes the following calls use this model.
    LiveSigPathModel bare;
    rig.add<MidiNativeCommandHandler>("MIDIControl", &processor->midiProcessor(), &bare);
    LogCapture log;
    for (const char* name : {"SetCcNumber", "SetAutomationProgramNumber", "UpdateFxAssignments"})
        EXPECT_EQ(run(name, "{}"), parseJson(R"({"error": "uninitialized core"})")) << name;
    EXPECT_EQ(log.startingWith("ERROR|nativecmd|uninitialized core").size(), 3u);
    // Just the three commands that change an effect report the error. The query answers an empty
    // object, save and load answer null, and global bindings work as usual since they do not need
    // a path.
    EXPECT_EQ(run("QueryFxAssignments", "{}"), Json::Value(Json::objectValue));
    EXPECT_TRUE(run("SaveMidiSetting").isNull());
    EXPECT_TRUE(run("LoadMidiSetting").isNull());
    EXPECT_EQ(run("NewAssignment", R"({"type": "cc", "behavior": "utility.tuner", "control_number": 1})"), 0);
}

/*
 * Feeds a MidiProcessor mapping files and hand-made MIDI buffers, then checks what it ran and
 * reported. The fixture registers factories for recording behaviours, so a test loads JSON text
 * through a real file, sends events and compares the results. Behaviours, the controller callback
 * and the learn listener append to vectors owned by the fixture, which keep the order of the
 * events.
 */
#include "core/MIDI/MidiProcessor.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

// Records every run as "<name>:<value or pc>".
struct RecordingBehavior : IBehavior {
    RecordingBehavior(std::string name, std::vector<std::string>* runs) : name_(std::move(name)), runs_(runs) {}
    void Do(void* argument) override
    {
        // A control change passes a pointer to its int value and a program change passes null, so
        // value 5 on switch.amp2 is recorded as "switch.amp2:5".
        runs_->push_back(name_ + ":" + (argument ? std::to_string(*static_cast<int*>(argument)) : "pc"));
    }
    std::string name() const override { return name_; }
    Json::Value getJsonIdentity() const override { return name_; }
    std::string name_;
    std::vector<std::string>* runs_;
};

struct MidiProcessorTest : testing::Test {
    MidiProcessorTest()
    {
        for (const char* name : {"utility.tuner", "utility.tap_bpm", "switch.amp2", "switch.scene1"})
            processor.RegisterCreateFunction(name, [this, name](void*) { return new RecordingBehavior(name, &runs); });
        // The parameter is read as a std::string with the effect name, so the recorded name shows
        // how an entry was resolved.
        processor.RegisterCreateFunction("switch.fx", [this](void* parameter) {
            return new RecordingBehavior("fx=" + *static_cast<std::string*>(parameter), &runs);
        });
        processor.RegisterCreateFunction("preset.goto", [this](void* parameter) {
            const auto* p = static_cast<PresetGotoParam*>(parameter);
            return new RecordingBehavior("goto=" + p->bankId + "/" + p->presetId, &runs);
        });
        processor.setControllerCallback(
            [this](int controller, int value) { controllers.push_back({controller, value}); });
        processor.setLearnListener([this](const juce::MidiMessage& m) {
            learned.push_back(m.getControllerNumber());
            // Zeroing the start time closes the learn window from inside the callback, so the next
            // event of the same buffer is processed normally.
            processor.learnStartMs = 0;
        });
    }

    void load(const std::string& text)
    {
        const auto file = freshFolder("midi") / "midi.json";
        // The temporary stream dies at the end of this statement, which flushes and closes the
        // file before LoadSetting reads it.
        std::ofstream(file) << text;
        processor.LoadSetting(file.string());
    }

    static juce::MidiBuffer events(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        // Rising sample positions keep the buffer in the order of the list.
        int position = 0;
        for (const auto& m : messages)
            buffer.addEvent(m, position++);
        return buffer;
    }

    MidiProcessor processor;
    std::vector<std::string> runs;
    std::vector<std::pair<int, int>> controllers;
    std::vector<int> learned;
};

} // namespace

TEST_F(MidiProcessorTest, MissingFileListensToEveryChannelAndMapsNothing)
{
    processor.LoadSetting((freshFolder("none") / "midi.json").string());
    EXPECT_EQ(processor.settings()["listen_channels"].size(), 16u);
    EXPECT_TRUE(processor.settings()["enabled"].asBool());
    // The controller callback fires even though no behaviour is mapped to controller 7.
    processor.ProcessMidi(events({juce::MidiMessage::controllerEvent(16, 7, 64)}));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(controllers, (std::vector<std::pair<int, int>>{{7, 64}}));
    EXPECT_EQ(processor.getCurrentMIDISettingFileTimeStamp(), 0);
}

TEST_F(MidiProcessorTest, MappedControllerRunsItsBehavioursForEveryValue)
{
    // The key "abc" lands on controller 0, which is why value 5 on controller 0 runs switch.amp2.
    // The keys 128 and -1 are dropped, not clamped, as the empty slot 127 shows below.
    load(R"({"listen_channels": [1, 2, 3], "control_number": {"7": ["utility.tuner"], "abc": ["switch.amp2"], "128": ["utility.tuner"],
             "-1": ["utility.tuner"], "9": [{"behavior": "preset.goto", "bank_id": "B", "preset_id": "P"}]},
             "program_change": {"3": ["switch.scene1", "no.such.behaviour"]}})");
    processor.ProcessMidi(events({juce::MidiMessage::controllerEvent(3, 7, 0),
                                  juce::MidiMessage::controllerEvent(3, 7, 127),
                                  juce::MidiMessage::controllerEvent(1, 0, 5),
                                  juce::MidiMessage::controllerEvent(1, 9, 1),
                                  juce::MidiMessage::programChange(2, 3)}));
    EXPECT_EQ(runs, (std::vector<std::string>{"utility.tuner:0", "utility.tuner:127", "switch.amp2:5",
                                              "goto=B/P:1", "switch.scene1:pc"}));
    // Four of the five events are control changes; the program change does not reach this
    // callback.
    EXPECT_EQ(controllers.size(), 4u);
    EXPECT_EQ(processor.ccBehaviorNames(127), std::vector<std::string>{});
    EXPECT_NE(processor.getCurrentMIDISettingFileTimeStamp(), 0);
}

TEST_F(MidiProcessorTest, OnlyListenedChannelsAreHandledAndSystemExclusiveNever)
{
    load(R"({"listen_channels": [10], "control_number": {"1": ["utility.tap_bpm"]},
             "program_change": {"0": ["switch.scene1"]}})");
    const juce::uint8 sysex[] = {0x01, 0x02};
    processor.ProcessMidi(events({juce::MidiMessage::controllerEvent(10, 1, 3),
                                  juce::MidiMessage::controllerEvent(9, 1, 4),
                                  juce::MidiMessage::programChange(10, 0),
                                  juce::MidiMessage::createSysExMessage(sysex, 2)}));
    EXPECT_EQ(runs, (std::vector<std::string>{"utility.tap_bpm:3", "switch.scene1:pc"}));
    EXPECT_EQ(controllers, (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST_F(MidiProcessorTest, DisabledRunsNothingButLearnStillReports)
{
    load(R"({"enabled": false, "control_number": {"1": ["utility.tap_bpm"]}})");
    processor.ProcessMidi(events({juce::MidiMessage::controllerEvent(1, 1, 3)}));
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(controllers.empty());

    // The window is measured from a system clock time in milliseconds, so starting it now makes it
    // open for the next buffer. Controller 21 has no mapping and is still reported.
    processor.learnStartMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    processor.ProcessMidi(events({juce::MidiMessage::controllerEvent(1, 21, 3)}));
    EXPECT_EQ(learned, std::vector<int>{21});
}

TEST_F(MidiProcessorTest, LearnWindowTakesTheFirstControlChangeThenProcessingResumes)
{
    load(R"({"listen_channels": [1, 5], "control_number": {"1": ["utility.tap_bpm"]},
             "program_change": {"0": ["switch.scene1"]}})");
    processor.learnStartMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // The open window swallows the program change without a run. Value 9 is then learned instead
    // of run, the listener closes the window, and value 10 runs the mapped behaviour.
    processor.ProcessMidi(events({juce::MidiMessage::programChange(1, 0),
                                  juce::MidiMessage::controllerEvent(5, 1, 9),
                                  juce::MidiMessage::controllerEvent(5, 1, 10)}));
    EXPECT_EQ(learned, std::vector<int>{1});
    EXPECT_EQ(runs, std::vector<std::string>{"utility.tap_bpm:10"});
}

TEST_F(MidiProcessorTest, SwitchEntriesNameEffectsUnlessTheyNameASwitchBehaviour)
{
    load(R"({"control_number": {"1": ["switch.Fuzz Face", "switch.amp2", "switch.ampX", "switch.scene1",
                                     "switch.fx", "switch", 5, true, [1]]}})");
    // A name after "switch." that is no switch behaviour becomes an effect, so "switch.fx" itself
    // gives the effect "fx". "switch.ampX" is dropped instead of becoming an effect, as are the
    // bare "switch" and the entries that are not strings.
    EXPECT_EQ(processor.ccBehaviorNames(1),
              (std::vector<std::string>{"fx=Fuzz Face", "switch.amp2", "switch.scene1", "fx=fx"}));
}

TEST_F(MidiProcessorTest, FilesThatAreNotMappingsGiveTheDefaults)
{
    // The loop itself asserts nothing: it fails only if loading or processing one of these texts
    // throws.
    for (const char* text : {"", "not json", "[1,2]", "42", R"({"listen_channels": ["a", null, {}]})"}) {
        load(text);
        processor.ProcessMidi(events({juce::MidiMessage::controllerEvent(1, 1, 1)}));
    }
    EXPECT_TRUE(processor.settings()["enabled"].asBool());
}

TEST_F(MidiProcessorTest, ReloadWithoutProgramChangesKeepsTheProgramSlots)
{
    load(R"({"program_change": {"4": ["switch.scene1"]}, "control_number": {"2": ["utility.tuner"]}})");
    // An absent section keeps its old slots, while a section that is present but empty clears
    // them: program 4 survives and controller 2 does not.
    load(R"({"control_number": {}})");
    EXPECT_EQ(processor.pcBehaviorNames(4), std::vector<std::string>{"switch.scene1"});
    EXPECT_TRUE(processor.ccBehaviorNames(2).empty());
}

/*
 * Plugs and unplugs fake audio and MIDI devices, then runs the handler's periodic check by hand to
 * see how it reacts. Nothing is noticed until timerCallback runs, so each step changes the
 * devices, calls it and reads the outcome: listener calls, port indices and the fake's log of port
 * operations. Reading the listener empties its record, so an expectation covers only what happened
 * since the previous one.
 */
#include "EngineTestSupport.h"
#include "JavoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace javotest;

TEST(JavoConnectionHandler, AudioNamesMatchAsAWholePhraseInAnyCase)
{
    // Punctuation, spaces and the string's ends bound the phrase, a letter or digit does not:
    // "hw:Quorvane Javo,0" matches but "Quorvane Javo2" fails. The inner space must be a single
    // one.
    const struct {
        const char* name;
        bool matches;
    } rows[] = {
        {"QUORVANE JAVO (2)", true},
        {"Quorvane Javo", true},
        {"hw:Quorvane Javo,0", true},
        {"quorvane usb audio device", true},
        {"Quorvane Javo2", false},
        {"XQuorvane Javo", false},
        {"Quorvane Jav", false},
        {"Quorvane  Javo", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(!javo::GetJavoIOInstanceName({row.name}).empty(), row.matches) << row.name;
    // The first match in list order is returned: "Quorvane Javo9" is passed over, and the USB name
    // wins because it stands before "Quorvane Javo".
    EXPECT_EQ(javo::GetJavoIOInstanceName({"Built-in", "Quorvane Javo9", "Quorvane USB Audio Device", "Quorvane Javo"}),
              "Quorvane USB Audio Device");
}

namespace {

// The handler holds a reference to the devices and a pointer to the listener, so it is declared
// last and destroyed first.
struct ConnectionRig {
    ConnectionRig() { handler.setConnectionListener(&listener); }
    JavoCommandHandler::Impl& impl() { return handler.commandHandler().impl(); }
    std::vector<int> indices() { return {handler.inputPortIndex(), handler.outputPortIndex()}; }

    FakeJavoDevices devices;
    RecordingListener listener;
    JavoConnectionHandler handler{devices};
};

const std::vector<std::string> kConnected{"connected"};
const std::vector<std::string> kDisconnected{"disconnected"};
const std::vector<int> kNoPorts{-1, -1};

} // namespace

TEST(JavoConnectionHandler, MidiPortsMatchOnlyByTheExactNameInAnyCase)
{
    // Longer names that contain the phrase would pass the audio rule but fail here. An unmatched
    // name gives no listener call at all, not a "disconnected", since the state never changed.
    for (const auto& [name, found] : {std::pair{"QUORVANE JAVO", true}, std::pair{"Quorvane Javo MIDI 1", false},
                                      std::pair{"Quorvane Javo 24:0", false}}) {
        ConnectionRig rig;
        rig.devices.plugIn(name);
        rig.handler.timerCallback();
        EXPECT_EQ(rig.listener.take(), (found ? kConnected : std::vector<std::string>{})) << name;
        EXPECT_EQ(rig.indices(), (found ? std::vector<int>{1, 1} : kNoPorts)) << name;
    }
}

TEST(JavoConnectionHandler, AMissingAudioDirectionCountsAsAbsent)
{
    // Each change touches only the audio lists of a connected device; the MIDI ports stay, so the
    // disconnection comes from the audio side alone.
    const struct {
        const char* what;
        std::function<void(FakeJavoDevices&)> change;
    } rows[] = {
        {"audio input without output", [](FakeJavoDevices& d) { d.audio.outputs = {"Built-in Audio"}; }},
        {"audio output without input", [](FakeJavoDevices& d) { d.audio.inputs.clear(); }},
        {"MIDI ports without audio", [](FakeJavoDevices& d) { d.audio = {}; }},
    };
    for (const auto& row : rows) {
        ConnectionRig rig;
        rig.devices.plugIn();
        rig.handler.timerCallback();
        ASSERT_EQ(rig.listener.take(), kConnected);
        row.change(rig.devices);
        rig.handler.timerCallback();
        EXPECT_EQ(rig.listener.take(), kDisconnected) << row.what;
        EXPECT_EQ(rig.indices(), kNoPorts) << row.what;
        EXPECT_FALSE(rig.handler.isConnected()) << row.what;
    }
}

TEST(JavoConnectionHandler, AudioWithoutTheMidiPortsChangesNothing)
{
    ConnectionRig rig;
    rig.devices.plugIn();
    rig.handler.timerCallback();
    ASSERT_EQ(rig.listener.take(), kConnected);
    // Only a MIDI output goes away here. Unlike lost audio, this keeps the connection, the old
    // indices and the open ports.
    rig.devices.outputs.pop_back();
    rig.devices.clearRecords();
    rig.handler.timerCallback();
    EXPECT_TRUE(rig.listener.take().empty());
    EXPECT_EQ(rig.indices(), (std::vector<int>{1, 1}));
    EXPECT_TRUE(rig.devices.portLog().empty());
}

TEST(JavoConnectionHandler, ASecondCheckOfTheSameDeviceDoesNothingAndAReturnReopens)
{
    ConnectionRig rig;
    rig.devices.plugIn();
    rig.handler.timerCallback();
    EXPECT_EQ(rig.listener.take(), kConnected);
    EXPECT_EQ(rig.devices.portLog(), (std::vector<std::string>{"open in 24-0", "open out 24-0", "start 24-0"}));

    rig.devices.clearRecords();
    rig.handler.timerCallback();
    EXPECT_TRUE(rig.listener.take().empty());
    EXPECT_TRUE(rig.devices.portLog().empty());

    // Removed: the ports stay open until the next detection replaces them.
    rig.devices.unplug();
    rig.handler.timerCallback();
    EXPECT_EQ(rig.listener.take(), kDisconnected);
    EXPECT_EQ(rig.indices(), kNoPorts);
    EXPECT_TRUE(rig.devices.portLog().empty());

    rig.devices.plugIn();
    rig.handler.timerCallback();
    EXPECT_EQ(rig.listener.take(), kConnected);
    EXPECT_EQ(rig.indices(), (std::vector<int>{1, 1}));
    // The new pair is opened before the old one is touched. "stop 24-0" is the old input and
    // "start 24-0" the new one; both carry the same address. The old output then closes before the
    // old input.
    EXPECT_EQ(rig.devices.portLog(), (std::vector<std::string>{"open in 24-0", "open out 24-0", "stop 24-0",
                                                               "start 24-0", "close out 24-0", "close in 24-0"}));
}

TEST(JavoConnectionHandler, AnOutputThatWillNotOpenIsLoggedOnEveryCheckAndRetried)
{
    enginetest::LogCapture log;
    ConnectionRig rig;
    rig.devices.plugIn();
    rig.devices.outputOpens = false;
    // The error count equals the number of checks, which shows that every check tries again while
    // the indices stay at -1.
    for (int check = 1; check <= 3; ++check) {
        rig.handler.timerCallback();
        EXPECT_EQ(log.count(qv::engine::LogLevel::Error, "Failed to open JAVO Midi port."), check);
        EXPECT_EQ(rig.indices(), kNoPorts);
    }
    // One "connected" for three failed checks: the report follows the device's presence, not
    // whether its ports opened.
    EXPECT_EQ(rig.listener.take(), kConnected);
    EXPECT_EQ(log.lines.back().category, "system");

    rig.devices.outputOpens = true;
    rig.handler.timerCallback();
    EXPECT_EQ(rig.indices(), (std::vector<int>{1, 1}));
    EXPECT_EQ(log.count(qv::engine::LogLevel::Error), 3);
}

TEST(JavoConnectionHandler, WithoutAListenerTheCheckOpensThePortsAndRecordsNoConnection)
{
    FakeJavoDevices devices;
    RecordingListener listener;
    JavoConnectionHandler handler(devices);
    devices.plugIn();
    handler.timerCallback();
    // The ports are open, yet the connection is not recorded, so the next check still has a change
    // to report once a listener is set. That check reports without opening the ports again.
    EXPECT_FALSE(handler.isConnected());
    EXPECT_EQ(handler.inputPortIndex(), 1);

    // The first check with a listener reports the device already there.
    handler.setConnectionListener(&listener);
    devices.clearRecords();
    handler.timerCallback();
    EXPECT_EQ(listener.take(), kConnected);
    EXPECT_TRUE(devices.portLog().empty());
}

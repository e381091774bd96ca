/*
 * Feeds raw 24-byte packets into the handler and compares what comes out on both sides: packets
 * sent to the fake output port and values passed to the listener. Requests wait in a pending table
 * keyed by sequence number until a reply, a time-out, reuse of the number or a port change ends
 * them. The clock moves only when a test moves it, and time-outs run only on tick(). The sequence
 * counter is shared by the whole process, so the rig sets it to 0 each time.
 */
#include "JavoTestSupport.h"

#include <gtest/gtest.h>

using namespace javotest;
using qvsysex::CommandCategory;
using namespace std::chrono_literals;

TEST(QvSysexPacket, SendsAndAcknowledgementsAreByteExact)
{
    CommandRig rig;
    rig.impl().SetDeviceValue(CommandCategory::InputGain, 64);                 // sequence 0
    qvsysex::setCurrentSequenceForTesting(3);
    rig.impl().RequestDeviceValue(CommandCategory::SerialNumber);              // sequence 3
    rig.impl().RequestDeviceValue(CommandCategory::AutoGain);                  // sequence 4
    rig.impl().SetDeviceValue(CommandCategory::Brightness, 300);               // sequence 5, clamped
    rig.impl().SetDeviceValue(CommandCategory::Tone, -5);                      // sequence 6, clamped
    rig.receive(packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A}));    // acknowledged
    // Byte 2 is the category, 3 the type, 4 the checksum, 5 the payload length, 6 the sequence and
    // 7 onwards the payload. Requests have length 0, sets length 1. The value 300 is clamped to
    // 0x7F and -5 to 0. The last packet answers the report and repeats its sequence 5 instead of
    // taking a new number.
    const std::vector<Bytes> expected{
        packet({0xF0, 0x15, 0x00, 0x10, 0x1A, 0x01, 0x00, 0x40}),
        packet({0xF0, 0x15, 0x7D, 0x00, 0x6B, 0x00, 0x03}),
        packet({0xF0, 0x15, 0x01, 0x10, 0x56, 0x00, 0x04}),
        packet({0xF0, 0x15, 0x06, 0x10, 0x50, 0x01, 0x05, 0x7F}),
        packet({0xF0, 0x15, 0x02, 0x10, 0x52, 0x01, 0x06, 0x00}),
        packet({0xF0, 0x15, 0x00, 0x30, 0x36, 0x00, 0x05}),
    };
    EXPECT_EQ(rig.devices.sentPackets(), expected);
    EXPECT_EQ(rig.listener.take(), std::vector<std::string>{"inputGain=42"});
}

TEST(QvSysexPacket, TheSequenceRunsZeroToSevenAndAcknowledgementsDoNotMoveIt)
{
    CommandRig rig;
    std::vector<int> sequences;
    for (int i = 0; i < 10; ++i) {
        rig.impl().RequestDeviceValue(CommandCategory::Tone);
        rig.receive(packet({0xF0, 0x15, 0x02, 0x50, 0x08, 0x01, 0x00, 0x10})); // a report between sends
        // Each round sends two packets, the request and then the acknowledgement, so the request
        // of round i is at 2 * i.
        sequences.push_back(rig.devices.sentPackets()[2 * i][6]);
    }
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
    // Sends also go on without ports: the counter is the process's, not the port's.
    JavoCommandHandler portless;
    portless.impl().RequestDeviceValue(CommandCategory::Tone);
    // Ten sends used 0 to 7, 0 and 1; the request without ports took 2, which leaves 3.
    EXPECT_EQ(qvsysex::takeSequence(), 3);
}

TEST(QvSysexHandler, DevicePacketsReachTheListenerByKindAndAreAcknowledged)
{
    // The last two rows expect no listener call but still an acknowledgement: any well-formed
    // packet that is not a reply gets one. The value 0x83 arrives as 131, so payload bytes are
    // read unsigned in all eight bits.
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> calls;
    } rows[] = {
        {"integer report", packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A}), {"inputGain=42"}},
        {"value above 127", packet({0xF0, 0x15, 0x06, 0x50, 0x11, 0x01, 0x00, 0x83}), {"brightness=131"}},
        {"a knob we never ask for", packet({0xF0, 0x15, 0x04, 0x50, 0x17, 0x01, 0x00, 0x7F}), {"customKnob=127"}},
        {"text report", packet({0xF0, 0x15, 0x7D, 0x50, 0x54, 0x03, 0x01, 'A', 'B', 'C'}), {"serialNumber='ABC'"}},
        {"type 0x5F is a report too", packet({0xF0, 0x15, 0x00, 0x5F, 0x11, 0x01, 0x00, 0x7A}), {"inputGain=122"}},
        {"unknown category", packet({0xF0, 0x15, 0x07, 0x50, 0x14, 0x00, 0x00}), {}},
        {"not a report", packet({0xF0, 0x15, 0x00, 0x40, 0x2A, 0x00, 0x01}), {}},
    };
    for (const auto& row : rows) {
        CommandRig rig;
        rig.receive(row.bytes);
        EXPECT_EQ(rig.listener.take(), row.calls) << row.what;
        ASSERT_EQ(rig.devices.sentPackets().size(), 1u) << row.what;
        const Bytes ack = rig.devices.sentPackets()[0];
        EXPECT_EQ(ack[2], row.bytes[2]) << row.what;
        // The acknowledgement's type is derived from the incoming one: 0x50 gives 0x30, 0x5F gives
        // 0x3F and 0x40 gives 0x20.
        EXPECT_EQ(ack[3], (row.bytes[3] & 0xDF) ^ 0x60) << row.what;
        EXPECT_EQ(ack[6], row.bytes[6]) << row.what;
        EXPECT_EQ(qvsysex::readPacket(ack.data(), ack.size()).has_value(), true) << row.what;
    }
}

TEST(QvSysexHandler, ATextLengthBeyondThePayloadReadsSixteenBytes)
{
    CommandRig rig;
    // The length byte claims 40, but only bytes 7 to 22 are payload, as byte 23 is the end mark.
    // The text must stop at those 16.
    Bytes bytes = packet({0xF0, 0x15, 0x7E, 0x50, 0x00, 40, 0x02});
    for (int i = 0; i < 16; ++i)
        bytes[7 + i] = static_cast<std::uint8_t>('a' + i);
    // Sealed after the text is in place, because the payload counts towards the checksum.
    bytes = sealed(bytes);
    bytes.push_back(0x00); // bytes after the packet are not text
    rig.receive(bytes);
    EXPECT_EQ(rig.listener.take(), std::vector<std::string>{"firmwareVersion='abcdefghijklmnop'"});
}

TEST(QvSysexHandler, MalformedPacketsAreDroppedUnanswered)
{
    // The same packet is accepted in other tests, so in each row the one alteration is what gets
    // it dropped.
    const Bytes good = packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A});
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"bad checksum", changed(4, 0x6C)},
        {"short", Bytes(good.begin(), good.begin() + 23)},
        {"empty", Bytes{}},
        {"wrong identifier", changed(1, 0x16)},
        {"wrong end byte", changed(23, 0x00)},
        {"wrong start byte", changed(0, 0xF1)},
    };
    for (const auto& row : rows) {
        CommandRig rig;
        rig.receive(row.bytes);
        EXPECT_TRUE(rig.listener.take().empty()) << row.what;
        EXPECT_TRUE(rig.devices.sentPackets().empty()) << row.what;
    }
}

namespace {

// Actions that note "<name> reply" or "<name> time-out" when they run.
QvMessageCallbackObj recordingActions(std::vector<std::string>& actions, const char* name)
{
    // The first action is for the reply, the second for the time-out. The vector is held by
    // reference and the name by pointer, so both must exist whenever an action can still run.
    return {[&actions, name] { actions.push_back(std::string(name) + " reply"); },
            [&actions, name] { actions.push_back(std::string(name) + " time-out"); }};
}

} // namespace

TEST(QvSysexHandler, RepliesRetireTheirRequestAndAreNeverAcknowledged)
{
    CommandRig rig;
    std::vector<std::string> actions;
    const auto pending = [&](const char* name) { return recordingActions(actions, name); };
    rig.sysex().SendMessage(qvsysex::makeRequest(CommandCategory::Tone, 2), pending("a"));
    // Replies are matched by sequence number: 5 finds nothing, 2 retires the request, and the
    // second 2 finds its entry gone. None of them is acknowledged or shown to the listener.
    rig.receive(packet({0xF0, 0x15, 0x02, 0x20, 0x44, 0x00, 0x05})); // nothing pending under 5
    rig.receive(packet({0xF0, 0x15, 0x02, 0x20, 0x47, 0x00, 0x02}));
    rig.receive(packet({0xF0, 0x15, 0x02, 0x20, 0x47, 0x00, 0x02})); // already retired
    EXPECT_EQ(actions, std::vector<std::string>{"a reply"});
    EXPECT_EQ(rig.sysex().pendingCount(), 0u);
    EXPECT_EQ(rig.devices.sentPackets().size(), 1u); // the request only
    EXPECT_TRUE(rig.listener.take().empty());
}

TEST(QvSysexHandler, ATimeOutRunsOnceAndLeavesTheEntryForALateReplyOrReuse)
{
    CommandRig rig;
    std::vector<std::string> actions;
    const auto pending = [&](const char* name) { return recordingActions(actions, name); };
    rig.sysex().SendMessage(qvsysex::makeRequest(CommandCategory::Tone, 1), pending("a"));
    rig.sysex().SendMessage(qvsysex::makeRequest(CommandCategory::Tone, 2), pending("b"));
    // One millisecond short of the limit; at exactly 2500 ms the requests time out. The second
    // tick() then runs nothing more, though both entries stay in the table.
    rig.clock.now += 2499ms;
    rig.sysex().tick();
    EXPECT_TRUE(actions.empty());
    rig.clock.now += 1ms;
    rig.sysex().tick();
    rig.sysex().tick();
    EXPECT_EQ(actions, (std::vector<std::string>{"a time-out", "b time-out"}));
    EXPECT_EQ(rig.sysex().pendingCount(), 2u);

    actions.clear();
    rig.receive(packet({0xF0, 0x15, 0x02, 0x20, 0x48, 0x00, 0x01}));      // late reply to a
    // Taking number 2 again pushes b's entry out and runs its time-out action once more, although
    // tick() had already run it. Only c is left pending.
    rig.sysex().SendMessage(qvsysex::makeRequest(CommandCategory::Tone, 2), pending("c")); // reuses b's
    EXPECT_EQ(actions, (std::vector<std::string>{"a reply", "b time-out"}));
    EXPECT_EQ(rig.sysex().pendingCount(), 1u);
}

TEST(QvSysexHandler, ReplacingThePortsTimesOutEveryPendingRequest)
{
    CommandRig rig;
    int timeOuts = 0;
    for (std::uint8_t s = 0; s < 3; ++s)
        rig.sysex().SendMessage(qvsysex::makeRequest(CommandCategory::Tone, s), {{}, [&] { ++timeOuts; }});
    rig.devices.clearRecords();
    // Opened in separate statements so that the log order is fixed; as arguments of one call they
    // could be evaluated in either order.
    auto input = rig.devices.openInput("30-0", rig.sysex());
    auto output = rig.devices.openOutput("30-0");
    EXPECT_TRUE(rig.sysex().replacePorts(std::move(input), std::move(output)));
    EXPECT_EQ(timeOuts, 3);
    EXPECT_EQ(rig.sysex().pendingCount(), 0u);
    // The old input stops before the new one starts, and the old ports close only afterwards,
    // output first.
    EXPECT_EQ(rig.devices.portLog(), (std::vector<std::string>{"open in 30-0", "open out 30-0", "stop 24-0",
                                                               "start 30-0", "close out 24-0", "close in 24-0"}));

    // A lone port is kept but not started, and nothing can be sent.
    rig.devices.clearRecords();
    // The result tells whether both ports are present. Without an output the old pair is still
    // closed, and a request leaves no pending entry behind.
    EXPECT_FALSE(rig.sysex().replacePorts(rig.devices.openInput("31-0", rig.sysex()), nullptr));
    rig.impl().RequestDeviceValue(CommandCategory::Tone);
    EXPECT_EQ(rig.sysex().pendingCount(), 0u);
    EXPECT_EQ(rig.devices.portLog(), (std::vector<std::string>{"open in 31-0", "stop 30-0", "close out 30-0",
                                                               "close in 30-0"}));
}

TEST(QvSysexHandler, WithoutTheOutputPortNothingIsSentOrAnswered)
{
    RecordingListener listener;
    JavoCommandHandler handler;
    handler.impl().setCommandListener(&listener);
    handler.impl().SetDeviceValue(CommandCategory::Tone, 3);
    const Bytes report = packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A});
    handler.impl().sysexHandler().handleBytes(report.data(), report.size());
    // Without an output port even a valid report is held back from the listener, not just left
    // unacknowledged.
    EXPECT_TRUE(listener.take().empty());
    EXPECT_EQ(handler.impl().sysexHandler().pendingCount(), 0u);
}

TEST(QvSysexHandler, ADetachedListenerHearsNothingWhileReportsAreStillAcknowledged)
{
    CommandRig rig;
    rig.impl().setCommandListener(nullptr);
    rig.receive(packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A}));
    EXPECT_TRUE(rig.listener.take().empty());
    EXPECT_EQ(rig.devices.sentPackets().size(), 1u);
}

TEST(QvSysexHandler, DestructionClosesOutputThenInputAndDropsPendingActions)
{
    FakeJavoDevices devices;
    int actions = 0;
    {
        // The inner block destroys the handler while a request is pending: neither of its actions
        // runs. The devices live longer, so their log can be read afterwards.
        QvSysexHandler sysex;
        sysex.replacePorts(devices.openInput("24-0", sysex), devices.openOutput("24-0"));
        sysex.SendMessage(qvsysex::makeRequest(CommandCategory::Tone, 0), {[&] { ++actions; }, [&] { ++actions; }});
        devices.clearRecords();
    }
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(devices.portLog(), (std::vector<std::string>{"close out 24-0", "close in 24-0"}));
}

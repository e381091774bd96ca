/*
 * Runs commands by name through the rig and checks both ends of the path: the packets that reach a
 * fake device and the JSON events that reach the rig's editor. Traffic the other way is raw report
 * bytes fed to the fake's receiver. Connection changes are noticed when a test calls the timer
 * callback by hand, so plugging or unplugging must be followed by that call before its effects are
 * checked.
 */
#include "FamilyRig.h"

#include "support/FakeJavoDevices.h"

#include "core/NativeCommandHandler/JavoNativeCommandHandler.h"

#include <gtest/gtest.h>

using qv::native_command_handler::styledText;

namespace {

class JavoFamily : public testing::Test {
protected:
    JavoFamily()
    {
        // The raw pointer is taken before the move, since the manager owns the fake from then on.
        auto fake = std::make_unique<FakeJavoDevices>();
        devices = fake.get();
        manager = std::make_unique<JavoManager>(std::move(fake), std::chrono::steady_clock::now,
                                                std::chrono::milliseconds(0));
        rig.add<JavoNativeCommandHandler>("Javo", *manager, rig.editor);
        qvsysex::setCurrentSequenceForTesting(0);
    }
    // Runs before the members are destroyed, so the handler goes while the manager and editor it
    // was given still exist.
    ~JavoFamily() override { rig.families.clear(); }

    // Clears the records last, so packets sent while connecting don't count in a test's totals.
    void connect()
    {
        devices->plugIn();
        manager->connectionHandler().timerCallback();
        devices->clearRecords();
    }
    // Pads a report with zeros to 23 bytes and adds the closing 0xF7, making 24. Longer input
    // would be cut at 23.
    void receive(std::vector<std::uint8_t> bytes)
    {
        bytes.resize(23, 0x00);
        bytes.push_back(0xF7);
        devices->receiver->handleBytes(bytes.data(), bytes.size());
    }
    // Empties the editor's list under its lock, so a second call returns just what arrived since
    // the first.
    std::vector<std::pair<std::string, std::string>> events()
    {
        std::lock_guard lock(rig.editor.lock);
        std::vector<std::pair<std::string, std::string>> texts;
        for (const auto& [name, value] : rig.editor.events)
            texts.emplace_back(name, styledText(value));
        rig.editor.events.clear();
        return texts;
    }

    FakeJavoDevices* devices = nullptr;
    std::unique_ptr<JavoManager> manager;
    FamilyRig rig;
};

} // namespace

TEST_F(JavoFamily, CommandsSendOnePacketEachAndAnswerNull)
{
    connect();
    // The last column is the expected byte 7. Numbers are clamped to 0..127 and lose their
    // fraction: 300 gives 127, -3 gives 0, 12.9 gives 12. A quoted "64" or an empty argument gives
    // 0.
    const struct {
        const char* command;
        const char* argumentText;
        int category;
        int type;
        int length;
        int value;
    } rows[] = {
        {"SetBrightness", "100", 6, 0x10, 1, 100},
        {"SetInputGain", "300", 0, 0x10, 1, 127},
        {"SetInputTone", "-3", 2, 0x10, 1, 0},
        {"SetOutputVolume", "12.9", 5, 0x10, 1, 12},
        {"SetOutputVolume", "1e300", 5, 0x10, 1, 127},
        {"SetDirectMonitorState", "true", 3, 0x10, 1, 1},
        {"SetDirectMonitorState", "\"64\"", 3, 0x10, 1, 0},
        {"SetInputGain", "", 0, 0x10, 1, 0},
        {"InitAutoGain", "99", 1, 0x10, 1, 0},
        {"RequestSerialNumber", "", 125, 0x00, 0, 0},
        {"RequestFirmwareVersion", "", 126, 0x00, 0, 0},
        {"RequestInputGain", "", 0, 0x00, 0, 0},
        {"RequestInputTone", "", 2, 0x00, 0, 0},
        {"RequestDirectMonitorState", "", 3, 0x00, 0, 0},
        {"RequestOutputVolume", "", 5, 0x00, 0, 0},
        {"RequestBrightness", "", 6, 0x00, 0, 0},
    };
    for (const auto& row : rows) {
        devices->clearRecords();
        EXPECT_EQ(styledText(rig.run(std::string("Javo.") + row.command, parseJson(row.argumentText))), "null\n")
            << row.command;
        const auto sent = devices->sentPackets();
        // Must be an ASSERT: it leaves the test before sent[0] is read from an empty list.
        ASSERT_EQ(sent.size(), 1u) << row.command;
        EXPECT_EQ(sent[0][2], row.category) << row.command;
        EXPECT_EQ(sent[0][3], row.type) << row.command;
        EXPECT_EQ(sent[0][5], row.length) << row.command;
        EXPECT_EQ(sent[0][7], row.value) << row.command << " " << row.argumentText;
    }
    // The 16 rows name 13 different commands; GetConnectState and ForceUseJavoAudioDevice, tested
    // below, make 15.
    EXPECT_EQ(rig.families.at("Javo")->commandCount(), 15u);
}

TEST_F(JavoFamily, ConnectionAnswersAndEvents)
{
    EXPECT_EQ(styledText(rig.run("Javo.GetConnectState")), "false\n");
    EXPECT_EQ(styledText(rig.run("Javo.ForceUseJavoAudioDevice")), "false\n");
    // Without the controller's ports a set goes nowhere and still answers.
    EXPECT_EQ(styledText(rig.run("Javo.SetBrightness", parseJson("100"))), "null\n");
    EXPECT_TRUE(devices->sentPackets().empty());

    connect();
    EXPECT_EQ(styledText(rig.run("Javo.GetConnectState")), "true\n");
    EXPECT_EQ(styledText(rig.run("Javo.ForceUseJavoAudioDevice")), "false\n");
    devices->unplug();
    manager->connectionHandler().timerCallback();
    EXPECT_EQ(styledText(rig.run("Javo.GetConnectState")), "false\n");
    EXPECT_EQ(events(), (std::vector<std::pair<std::string, std::string>>{
                            {"Javo.OnConnected", "{\n   \"connectState\" : true\n}\n"},
                            {"Javo.OnConnected", "{\n   \"connectState\" : false\n}\n"},
                        }));
}

TEST_F(JavoFamily, ReportsBecomeEventsWithANumberOrAString)
{
    connect();
    // Drops the event that connecting raised, so the comparison below sees the reports alone.
    events();
    receive({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A});
    // Byte 5 is the text length, 7 for "JV-0042", and the text starts at byte 7. Byte 2, 0x7D, is
    // 125, the category RequestSerialNumber sends.
    receive({0xF0, 0x15, 0x7D, 0x50, 0x03, 0x07, 0x01, 'J', 'V', '-', '0', '0', '4', '2'});
    EXPECT_EQ(events(), (std::vector<std::pair<std::string, std::string>>{
                            {"Javo.OnDeviceParamsChanged", "{\n   \"inputGain\" : 42\n}\n"},
                            {"Javo.OnDeviceParamsChanged", "{\n   \"serialNumber\" : \"JV-0042\"\n}\n"},
                        }));
    EXPECT_EQ(devices->sentPackets().size(), 2u); // both acknowledged
}

TEST_F(JavoFamily, AFamilyThatIsGoneHearsNothingMore)
{
    connect();
    events();
    // Destroys the handler while the manager lives on, so the report and the unplugging below
    // still reach the manager.
    rig.families.clear();
    receive({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A});
    devices->unplug();
    manager->connectionHandler().timerCallback();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(devices->sentPackets().size(), 1u); // the report is still acknowledged
}

// The mapping shared by its three kinds of users at once: the job worker
// running messages through the bindings, the command thread adding and
// deleting handlers and changing settings, and the message thread
// reloading the file and registering factories. Built without JUCE, so
// scripts/test runs it under ThreadSanitizer.
#include "core/MIDI/MidiMapping.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Counts runs through an atomic shared by all instances, because the main thread owns the total
// while the worker adds to it. The identity is the plain name, the same form the commands pass
// when adding and deleting.
struct Counting : IBehavior {
    Counting(std::string name, std::atomic<int>* runs) : name_(std::move(name)), runs_(runs) {}
    void Do(void*) override { runs_->fetch_add(1); }
    std::string name() const override { return name_; }
    Json::Value getJsonIdentity() const override { return name_; }
    std::string name_;
    std::atomic<int>* runs_;
};

const char* const kNames[] = {"utility.tuner", "utility.tap_bpm", "switch.scene1", "switch.fx"};

} // namespace

TEST(MidiMappingStress, MessagesHandlersAndReloadsRunTogether)
{
    MidiMapping mapping;
    std::atomic<int> runs{0};
    std::atomic<int> callbacks{0};
    // Called once before the threads start and then over and over by the reloading thread, so
    // factories are replaced while messages and commands use them.
    const auto registerAll = [&] {
        for (const char* name : kNames)
            mapping.RegisterCreateFunction(name, [&runs, name](void*) { return new Counting(name, &runs); });
    };
    registerAll();
    mapping.setControllerCallback([&](int, int) { callbacks.fetch_add(1); });
    const auto file = freshFolder("stress") / "midi.json";
    testfiles::writeText(file, R"({"control_number": {"1": ["utility.tuner", "switch.Drive"], "2": ["utility.tap_bpm"]},
                                   "program_change": {"1": ["switch.scene1"]}})");
    mapping.LoadSetting(file.string());

    // Sixteen messages: for each number 0 to 7 a control change of three bytes and a program
    // change of two, all on the first MIDI channel. They are built before the threads start and
    // not changed afterwards.
    std::vector<std::vector<std::uint8_t>> messages;
    for (int number = 0; number < 8; ++number) {
        messages.push_back({0xB0, static_cast<std::uint8_t>(number), 64});
        messages.push_back({0xC0, static_cast<std::uint8_t>(number)});
    }

    // The end is fixed before the threads start and only read, so all three can share it without a
    // lock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto running = [&] { return std::chrono::steady_clock::now() < end; };
    std::thread worker([&] {
        while (running()) {
            // Each pass plays the whole list again. The callback lends a pointer into the list,
            // sets the size, and returns false once all sixteen are handed out.
            std::size_t next = 0;
            mapping.handleMessages(
                1'700'000'000'000,
                [&](const std::uint8_t*& data, int& size) {
                    if (next == messages.size())
                        return false;
                    data = messages[next].data();
                    size = static_cast<int>(messages[next].size());
                    ++next;
                    return true;
                },
                {});
        }
    });
    Json::Value firstChannel(Json::arrayValue);
    firstChannel.append(1);
    std::thread commands([&] {
        // Numbers go round 0 to 7 and names round the four above: round 5 adds "utility.tap_bpm"
        // to controller 5 and "switch.scene1" to program 5.
        for (int round = 0; running(); ++round) {
            const int number = round % 8;
            mapping.AddCcHandler(number, kNames[round % 4]);
            mapping.AddPcHandler(number, kNames[(round + 1) % 4]);
            // Every fifth round sets an empty channel list, the others channel 1; "enabled" is off
            // every third round, so the worker meets changing settings between and during its
            // passes.
            mapping.setSetting("listen_channels", round % 5 == 0 ? Json::Value(Json::arrayValue) : firstChannel);
            mapping.setSetting("enabled", round % 3 != 0);
            // Reading a whole copy of the settings here overlaps with the reloads that replace
            // them.
            const Json::Value settings = mapping.settings();
            mapping.DeleteCcHandler((number + 3) % 8, kNames[round % 4]);
            mapping.DeletePcHandler((number + 5) % 8, kNames[(round + 1) % 4]);
            mapping.ccBehaviorNames(number);
            // Every seventh round sets the learn start to the very time the worker passes in, and
            // the others set it to zero.
            mapping.learnStartMs = round % 7 == 0 ? 1'700'000'000'000 : 0;
        }
    });
    std::thread reloads([&] {
        while (running()) {
            // A reload drops what the command thread has added, so bindings vanish and return
            // while messages run.
            mapping.LoadSetting(file.string());
            registerAll();
            mapping.getCurrentMIDISettingFileTimeStamp();
        }
    });
    worker.join();
    commands.join();
    reloads.join();

    // How the work divides between behaviours and the controller callback depends on timing, so
    // only the sum is checked.
    EXPECT_GT(runs.load() + callbacks.load(), 0);
    // With the threads gone, loading once more must leave just the file's bindings. The file's
    // "switch.Drive" is served by the "switch.fx" factory and reports that name.
    mapping.LoadSetting(file.string());
    EXPECT_EQ(mapping.ccBehaviorNames(1), (std::vector<std::string>{"utility.tuner", "switch.fx"}));
}

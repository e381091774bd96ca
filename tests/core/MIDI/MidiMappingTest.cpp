/*
 * Checks how a MIDI mapping loads its settings, changes its bindings and runs messages through
 * them. The fixture registers factories and a controller callback that write into one list of
 * runs, so a test can compare both what ran and in which order. Settings go in through a temporary
 * file, messages through a pull callback. Bindings are looked at from two sides, the live
 * behaviour instances and the JSON entries, because an entry can exist without an instance. A
 * factory must be registered before a load or an add can make its behaviour, so the fixture does
 * that first.
 */
#include "core/MIDI/MidiMapping.h"

#include "TemporaryHome.h"
#include "support/LogCapture.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using Messages = std::vector<std::vector<std::uint8_t>>;

constexpr std::int64_t kNowMs = 1'700'000'000'000;

// Records each run as its name; "fails" throws as a behaviour finding no
// live chain does.
struct Recording : IBehavior {
    Recording(std::string name, std::vector<std::string>* runs) : name_(std::move(name)), runs_(runs) {}
    void Do(void*) override
    {
        // The throw comes before the record, so a failed run leaves nothing in the list.
        if (name_ == "fails")
            throw std::runtime_error("uninitialized core");
        runs_->push_back(name_);
    }
    std::string name() const override { return name_; }
    // The identity is the bare name as a JSON string, which is what a delete by plain name is
    // matched against.
    Json::Value getJsonIdentity() const override { return name_; }
    std::string name_;
    std::vector<std::string>* runs_;
};

Json::Value parse(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

class Mapping : public testing::Test {
protected:
    Mapping()
    {
        for (const char* name : {"utility.tuner", "utility.tap_bpm", "preset.goto", "fails"})
            mapping.RegisterCreateFunction(name, [this, name](void*) { return new Recording(name, &runs); });
        // Only the controller number is recorded, so controller 7 appears as "cc7" whatever its
        // value.
        mapping.setControllerCallback([this](int controller, int) { runs.push_back("cc" + std::to_string(controller)); });
    }

    // Each call replaces the settings in the mapping, so a test may load twice to start afresh.
    void load(const std::string& text)
    {
        const auto file = freshFolder("mapping") / "midi.json";
        testfiles::writeText(file, text);
        mapping.LoadSetting(file.string());
    }

    void play(const Messages& messages)
    {
        // The counter lives outside the callback, which hands out one message per call and returns
        // false at the end. The pointers stay good because the messages outlive the call.
        std::size_t next = 0;
        // Long after any learn window.
        mapping.handleMessages(
            kNowMs,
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

    // Returns a copy taken now, so a test asks again after each change. A key that is not there
    // reads as null.
    Json::Value table(const char* key) const { return mapping.settings()[key]; }

    MidiMapping mapping;
    std::vector<std::string> runs;
};

} // namespace

TEST_F(Mapping, AControllerTakesEachDistinctEntryOnceAndAProgramOnlyOne)
{
    // Listens to the first channel, the one the messages at the end of this test use.
    load(R"({"listen_channels": [1]})");
    EXPECT_TRUE(mapping.AddCcHandler(7, "utility.tuner"));
    EXPECT_FALSE(mapping.AddCcHandler(7, "utility.tuner"));
    EXPECT_TRUE(mapping.AddCcHandler(7, "utility.tap_bpm"));
    EXPECT_TRUE(mapping.AddCcHandler(7, "no.such.behaviour")) << "kept without an instance";
    // The unknown name has an entry in the table but no instance, so it is missing from this list
    // and present in the next check.
    EXPECT_EQ(mapping.ccBehaviorNames(7), (std::vector<std::string>{"utility.tuner", "utility.tap_bpm"}));
    EXPECT_EQ(table("control_number")["7"], parse(R"(["utility.tuner", "utility.tap_bpm", "no.such.behaviour"])"));

    EXPECT_TRUE(mapping.AddPcHandler(3, "utility.tuner"));
    // A program is refused a second binding even when the behaviour is a different one.
    EXPECT_FALSE(mapping.AddPcHandler(3, "utility.tap_bpm"));
    EXPECT_EQ(mapping.pcBehaviorNames(3), std::vector<std::string>{"utility.tuner"});

    // The values just outside the MIDI range 0 to 127. Adding is refused, deleting does nothing,
    // and the table must show no trace of either.
    for (const int outside : {-1, 128}) {
        EXPECT_FALSE(mapping.AddCcHandler(outside, "utility.tuner"));
        EXPECT_FALSE(mapping.AddPcHandler(outside, "utility.tuner"));
        mapping.DeleteCcHandler(outside, "utility.tuner");
    }
    EXPECT_EQ(table("control_number").getMemberNames(), std::vector<std::string>{"7"});

    // The value 0 still triggers controller 7. Its two behaviours run in the order they were
    // added, then the controller callback; program 3 follows with its behaviour and no callback.
    play({{0xB0, 7, 0}, {0xC0, 3}});
    EXPECT_EQ(runs, (std::vector<std::string>{"utility.tuner", "utility.tap_bpm", "cc7", "utility.tuner"}));
}

TEST_F(Mapping, DeletingRemovesInstancesByIdentityAndEntriesByValue)
{
    load(R"({"control_number": {"7": ["utility.tuner", "utility.tap_bpm"], "8": [{"behavior": "utility.tuner"}]}})");
    mapping.DeleteCcHandler(7, "utility.tuner");
    EXPECT_EQ(mapping.ccBehaviorNames(7), std::vector<std::string>{"utility.tap_bpm"});
    EXPECT_EQ(table("control_number")["7"], parse(R"(["utility.tap_bpm"])"));
    // Deleting the last entry takes the controller's key away too, not just the contents of its
    // list.
    mapping.DeleteCcHandler(7, "utility.tap_bpm");
    EXPECT_FALSE(table("control_number").isMember("7"));
    EXPECT_TRUE(mapping.ccBehaviorNames(7).empty());

    // The object form makes the same behaviour, but only a plain name's
    // entry equals the plain identity: the instance goes, the entry stays.
    mapping.DeleteCcHandler(8, "utility.tuner");
    EXPECT_TRUE(mapping.ccBehaviorNames(8).empty());
    EXPECT_EQ(table("control_number")["8"], parse(R"([{"behavior": "utility.tuner"}])"));
}

TEST_F(Mapping, HandlerOperationsOnListsOfOtherKindsNeverThrow)
{
    // Holds lists in shapes the handlers do not write themselves: objects, a bare string, a
    // number, and arrays of mixed values.
    load(R"({"control_number": {"1": {"a": "utility.tuner", "b": 5}, "2": "utility.tuner", "3": 7, "4": [null, true, [1], {}],
                                "5": ["preset.goto"]},
             "program_change": {"1": "utility.tuner", "2": {}, "3": [[]]}})");
    // An object list counts its values and becomes their array.
    EXPECT_FALSE(mapping.AddCcHandler(1, "utility.tuner"));
    EXPECT_TRUE(mapping.AddCcHandler(1, "utility.tap_bpm"));
    EXPECT_EQ(table("control_number")["1"], parse(R"(["utility.tuner", 5, "utility.tap_bpm"])"));
    // A scalar is compared as one value; it mapped nothing and gives way.
    mapping.DeleteCcHandler(3, "utility.tuner");
    // The number 7 differs from the name, so the delete leaves it; the bare string on controller 2
    // equals the name and goes together with its key.
    EXPECT_EQ(table("control_number")["3"], 7);
    mapping.DeleteCcHandler(2, "utility.tuner");
    EXPECT_FALSE(table("control_number").isMember("2"));
    // The new binding replaces the 7 and is not appended to it.
    EXPECT_TRUE(mapping.AddCcHandler(3, "utility.tuner"));
    EXPECT_EQ(table("control_number")["3"], parse(R"(["utility.tuner"])"));
    // Entries of odd types are kept and compared as values.
    EXPECT_FALSE(mapping.AddCcHandler(4, Json::Value()));
    // Null was refused because the list already holds one, while 12 is new and goes to the end.
    // Deleting true then takes out just that entry, and the others keep their order.
    EXPECT_TRUE(mapping.AddCcHandler(4, 12));
    mapping.DeleteCcHandler(4, true);
    EXPECT_EQ(table("control_number")["4"], parse(R"([null, [1], {}, 12])"));
    // A plain "preset.goto" has no bank or preset, and deletes as a name.
    EXPECT_EQ(mapping.ccBehaviorNames(5), std::vector<std::string>{"preset.goto"});
    mapping.DeleteCcHandler(5, "preset.goto");
    EXPECT_FALSE(table("control_number").isMember("5"));

    // Any value but an empty list holds a program.
    EXPECT_FALSE(mapping.AddPcHandler(1, "utility.tap_bpm"));
    // The empty object counts as free, whereas the list on program 3 holds one element, itself an
    // empty list, and so counts as taken.
    EXPECT_TRUE(mapping.AddPcHandler(2, "utility.tap_bpm"));
    EXPECT_FALSE(mapping.AddPcHandler(3, "utility.tap_bpm"));

    // Tables that are no objects give way to ones that take the entry.
    load(R"({"control_number": [1, 2], "program_change": "none"})");
    // Deleting from a table that is an array must do nothing; the adds that follow put objects in
    // place of both tables.
    mapping.DeleteCcHandler(1, "utility.tuner");
    EXPECT_TRUE(mapping.AddCcHandler(1, "utility.tuner"));
    EXPECT_TRUE(mapping.AddPcHandler(1, "utility.tuner"));
    EXPECT_EQ(table("control_number"), parse(R"({"1": ["utility.tuner"]})"));
    EXPECT_EQ(mapping.pcBehaviorNames(1), std::vector<std::string>{"utility.tuner"});
}

TEST_F(Mapping, AThrowingBehaviourCostsOnlyItsOwnMessage)
{
    load(R"({"listen_channels": [1], "control_number": {"1": ["fails"], "2": ["utility.tuner"]},
             "program_change": {"3": ["fails"]}})");
    // Takes the place of the fixture's callback, so that the callback can fail as well, on
    // controller 4 only.
    mapping.setControllerCallback([this](int controller, int) {
        if (controller == 4)
            throw std::runtime_error("uninitialized core");
        runs.push_back("cc" + std::to_string(controller));
    });
    LogCapture log;
    // Controller 1 and program 3 fail in their behaviour, controller 4 in the callback, and
    // controller 2 still runs in full. No "cc1" is recorded, because the throw ends that message
    // before its callback.
    play({{0xB0, 1, 9}, {0xC0, 3}, {0xB0, 4, 1}, {0xB0, 2, 0}});
    EXPECT_EQ(runs, (std::vector<std::string>{"utility.tuner", "cc2"}));
    EXPECT_EQ(log.startingWith("ERROR|system|").size(), 3u);
    EXPECT_TRUE(log.contains("ERROR|system|MIDI message not handled: uninitialized core"));
}

TEST_F(Mapping, SettingsChangeInMemoryOnly)
{
    load(R"({"enabled": true})");
    // The file's text is kept from before the changes, to show below that none of them reached the
    // disk.
    const std::string text = testfiles::readText(mapping.path());
    mapping.setSetting("enabled", false);
    mapping.setSetting("listen_channels", parse("[1]"));
    ASSERT_TRUE(mapping.AddCcHandler(1, "utility.tuner"));
    EXPECT_EQ(table("enabled"), false);
    EXPECT_EQ(testfiles::readText(mapping.path()), text);
    // The message matches both the channel and the new binding, so only "enabled" being false can
    // keep it from running. The controller callback stays silent too.
    play({{0xB0, 1, 1}});
    EXPECT_TRUE(runs.empty());
}

/*
 * Drives BlockModel and AmpHeadModel over recording fakes, then BlockModel over a real chain
 * block. The tests write through the model, by property, by index or by JSON, and check which
 * calls reached the core. They also change the core directly to show that reads and serialization
 * follow it rather than the stored property. The head tests do the same for a list of blocks,
 * where collection events become add, remove and exchange calls on the signal path.
 */
#include "ModelFakes.h"

#include "support/LogCapture.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"

#include <gtest/gtest.h>

#include <json/json.h>

using namespace modeltest;

namespace {

// The reader's success flag is not checked, so the literals passed in must be valid JSON.
Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

struct BlockModelTest : ::testing::Test {
    // Different start values let a read show which index it hit. They are assigned directly, so
    // the call log is still empty when a test begins.
    void SetUp() override
    {
        model.init();
        block = new FakeBlock(2, &calls);
        block->values = {0.25f, 0.75f};
        model.setCore(block);
    }
    BlockModel model;
    FakeBlock* block = nullptr; // owned by the model
    // The block writes here through the pointer given in SetUp, which lets tests compare the exact
    // sequence of core calls.
    std::vector<std::string> calls;
};

} // namespace

TEST_F(BlockModelTest, ParameterKeysReadTheCoreWithinItsRange)
{
    struct Row {
        const char* key;
        // The marker cannot be -1, because -1 is itself an index that a row expects to see in the
        // log.
        int loggedIndex; // -100: in range
        float value;
    };
    // The text after "#" is read as a number with leading blanks skipped, and text without digits
    // counts as 0. So "# 1" reads parameter 1, while "#abc" and "#" read parameter 0.
    for (const Row& row : {Row{"#1", -100, 0.75f}, Row{"#abc", -100, 0.25f}, Row{"#", -100, 0.25f},
                           Row{"# 1", -100, 0.75f}, Row{"#3", 3, 0}, Row{"#-1", -1, 0}}) {
        SCOPED_TRACE(row.key);
        LogCapture log;
        const QvValue value = model.get(row.key);
        if (row.loggedIndex == -100) {
            EXPECT_FLOAT_EQ(qvValueAs<float>(value), row.value);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(value, nullptr);
            EXPECT_TRUE(log.contains("ERROR|sigpath|accessing param index " + std::to_string(row.loggedIndex)
                                     + " out of bound"));
        }
    }
    // This getter returns a plain float and has no null to give, so an index beyond the two
    // parameters reads as 0.
    EXPECT_FLOAT_EQ(model.paramValueForIndex(7), 0.0f);
}

TEST_F(BlockModelTest, SettingAParameterDrivesTheCoreAndReadsBackFromIt)
{
    EventLog events;
    events.listen(model, "change:#1");
    model.setParamValueTo(0.5f, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"setParam 1 0.500000"}));
    ASSERT_EQ(events.entries.size(), 1u);
    block->values[1] = 0.125f;
    EXPECT_FLOAT_EQ(model.paramValueForIndex(1), 0.125f); // the core's value, not the stored 0.5
    // The parameter holds a float, so an int is refused rather than converted.
    EXPECT_THROW(model.set("#1", __QvValue__(1)), std::bad_variant_access);
    EXPECT_THROW(model.set("isActive", __QvValue__("yes")), std::bad_variant_access);
    // Neither refused value reached the core: the log still holds just the first setParam.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(BlockModelTest, IsActiveSwitchesTheCoreOnlyWhenItDiffers)
{
    EventLog events;
    events.listen(model, "change:isActive");
    model.set("isActive", __QvValue__(true));
    model.set("isActive", __QvValue__(true));
    model.set("isActive", __QvValue__(false));
    // Three sets fire three change events but make two core calls, because the second true finds
    // the block already active.
    EXPECT_EQ(calls, (std::vector<std::string>{"activate", "deactivate"}));
    EXPECT_EQ(events.entries.size(), 3u);

    model.set("isActive", __QvValue__(true));
    block->active = false; // switched off in the engine
    // The stored property is still true here, so false can come only from the core.
    EXPECT_EQ(model.serializeToJson()["isActive"], false);
}

TEST_F(BlockModelTest, JsonRoundTripAndMissingMembers)
{
    model.deserializeJson(parse(R"({"isActive": true, "selected": "true", "id": "Amp.Preamp", "name": "Pre",
                                    "params": [{"id": 1, "value": 0.5}, {"value": 0.125}]})"));
    // The element without an "id" goes to index 0 and the one with id 1 to index 1, whatever their
    // order in the array.
    EXPECT_EQ(block->values, (std::vector<float>{0.125f, 0.5f}));
    EXPECT_TRUE(block->active);
    EXPECT_EQ(model.description(), "Amp.Preamp");
    EXPECT_EQ(model.serializeToJson(),
              parse(R"({"isActive": true, "selected": "true", "id": "Amp.Preamp", "name": "Pre",
                        "params": [{"id": 0, "value": 0.125}, {"id": 1, "value": 0.5}]})"));

    // No "isActive" switches the block off; a bool "selected" gives no text.
    model.deserializeJson(parse(R"({"selected": true})"));
    EXPECT_FALSE(block->active);
    // The text from the first load is kept, and so is the name, which the second JSON does not
    // mention.
    EXPECT_EQ(qvValueAs<std::string>(model.get("selected")), "true");
    EXPECT_EQ(qvValueAs<std::string>(model.get("name")), "Pre");
}

TEST(AmpHeadModelTest, LoadsMirrorTheCollectionIntoTheEngine)
{
    FakeHead head;
    head.init();
    FakeSigPath path;
    head.setCore(&path);
    EventLog selected;
    selected.listen(head, "change:selBlock");
    int loads = 0;
    head.on("didDeserializeJson", nullptr, [&](std::string, void*, const QvArguments&) { ++loads; });

    head.deserializeJson(parse(R"({"blocks": {"items": [{"id": "a", "selected": "false"},
                                   {"id": "b", "selected": "true"}, {"id": "c", "selected": "true"}]}})"));
    EXPECT_EQ(path.calls, (std::vector<std::string>{"add 0", "add 1", "add 2"}));
    // Both "b" and "c" are marked selected; the first one wins.
    EXPECT_EQ(qvValueAs<std::string>(head.get("selBlock")), "b");
    EXPECT_EQ(head.serializeToJson()["blocks"]["items"].size(), 3u);

    head.blocks().exchange(0, 2);
    EXPECT_EQ(path.calls.back(), "exchange 0 2");

    path.calls.clear();
    selected.entries.clear();
    head.deserializeJson(parse(R"({"blocks": {"items": [{"id": "d"}]}})"));
    // The old blocks go before the new one is added. Each removal shifts the rest down, so index 0
    // is removed three times.
    EXPECT_EQ(path.calls, (std::vector<std::string>{"remove 0", "remove 0", "remove 0", "add 0"}));
    // Reloading gives one selection change, to null, since "d" carries no "selected".
    ASSERT_EQ(selected.entries.size(), 1u);
    EXPECT_EQ(selected.entries[0].newValue, nullptr);
    EXPECT_EQ(head.get("selBlock"), nullptr);

    head.deserializeJson(parse(R"({"blocks": {"items": []}})"));
    EXPECT_EQ(path.blocks.size(), 0u);
    // One event per load, the empty list included.
    EXPECT_EQ(loads, 3);
}

TEST(BlockModelOverAChainBlock, ReachesATwoParameterEffect)
{
    BlockModel model;
    model.init();
    auto* block = new qv::tarn::BlockImpl("Amp.PreampX", nullptr); // model, gain
    model.setCore(block);
    ASSERT_EQ(block->paramCount(), 2);
    model.setParamValueTo(0.625f, 1);
    EXPECT_FLOAT_EQ(block->paramValue(1), 0.625f);
    model.setParamValueTo(0.003f, 0);
    LogCapture log;
    // Compared with the block's own reading instead of 0.003, so the check does not depend on how
    // the block stores the value.
    EXPECT_FLOAT_EQ(qvValueAs<float>(model.get("#abc")), block->paramValue(0));
    EXPECT_EQ(model.get("#3"), nullptr);
    EXPECT_EQ(model.get("#-1"), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR|sigpath|accessing param index 3 out of bound",
                                                     "ERROR|sigpath|accessing param index -1 out of bound"}));
    model.set("isActive", __QvValue__(true));
    EXPECT_TRUE(block->IsActive());
}

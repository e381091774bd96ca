/*
 * Checks how a collection grows from JSON, reports its changes and writes itself back. Reading
 * passes each element to the item factory, and accepted items are appended and announced through
 * "add" events, which the fixture records by index and id. Refused elements are logged and
 * skipped. The collection is not emptied between reads, so a test that reads several times sees
 * the items pile up.
 */
#include "ModelFakes.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <json/json.h>

using namespace modeltest;

namespace {

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

struct CollectionTest : ::testing::Test {
    void SetUp() override
    {
        collection.init();
        collection.setItemFactory(&factory);
        // The id is read inside the event, so an item must already carry its id when "add" fires.
        // Plain values are not sub-models and leave only their index.
        collection.on("add", nullptr, [this](std::string, void*, const QvArguments& args) {
            added.push_back(dict_value<int>(args, "index"));
            if (const QvModel* item = qvSubModel(args.at("item")))
                addedIds.push_back(qvValueAs<std::string>(item->get("id")));
        });
    }
    QvCollection collection;
    // Lent to the collection by address, so it has to be there for as long as items are read.
    FakeBlockFactory factory;
    std::vector<int> added;
    std::vector<std::string> addedIds;
};

} // namespace

TEST_F(CollectionTest, ReadingAgainAppendsWithContinuingIndexes)
{
    LogCapture log;
    const Json::Value json = parse(R"({"items": [{"id": "a"}, {"id": "b"}]})");
    collection.deserializeJson(json);
    collection.deserializeJson(json);
    // Equal ids are not merged: the second read adds "a" and "b" again, at indexes 2 and 3.
    EXPECT_EQ(added, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(collection.count(), 4);
    // The summary names the items of one read only, so both reads log the same line.
    EXPECT_EQ(log.startingWith("DEBUG|sigpath|blocks added: a, b").size(), 2u);
}

TEST_F(CollectionTest, ARejectedElementLeavesNoGap)
{
    LogCapture log;
    collection.deserializeJson(parse(R"({"items": [{"id": "a"}, {"id": "bad1"}, "loose", {"id": "c"}]})"));
    // "c" is fourth in the JSON but gets index 1, since indexes count accepted items. "loose"
    // fails because it is not an object.
    EXPECT_EQ(added, (std::vector<int>{0, 1}));
    EXPECT_EQ(addedIds, (std::vector<std::string>{"a", "c"}));
    const auto errors = log.startingWith("ERROR|sigpath|item creation failed, item: ");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("reason: refused bad1"), std::string::npos);
    EXPECT_TRUE(log.contains("DEBUG|sigpath|blocks added: a, c"));
}

TEST_F(CollectionTest, ItemsOfEveryShape)
{
    struct Row {
        const char* json;
        std::vector<std::string> ids;
    };
    // An object works as a list too, with its members taken in key order, so "m" comes before "z"
    // although it is written second. A number, a missing member and null give no items.
    for (const Row& row : {Row{R"({"items": {"z": {"id": "z"}, "m": {"id": "m"}}})", {"m", "z"}},
                           Row{R"({"items": 3})", {}}, Row{R"({})", {}}, Row{"null", {}}}) {
        SCOPED_TRACE(row.json);
        LogCapture log;
        // The rows share one collection, so the ids of the previous row have to be cleared.
        addedIds.clear();
        collection.deserializeJson(parse(row.json));
        EXPECT_EQ(addedIds, row.ids);
        // The summary line is written even when nothing was added.
        if (row.ids.empty())
            EXPECT_TRUE(log.contains("DEBUG|sigpath|blocks added: "));
    }
}

TEST_F(CollectionTest, AddRemoveAndExchangeFireTheirEvents)
{
    std::vector<std::string> events;
    for (const char* name : {"remove", "exchange"})
        collection.on(name, nullptr, [&](std::string event, void*, const QvArguments& args) {
            if (event == "remove") {
                // The removed item is still alive while listeners run.
                EXPECT_NE(qvSubModel(args.at("item")), nullptr);
                events.push_back("remove " + std::to_string(dict_value<int>(args, "index")));
            } else {
                events.push_back("exchange " + std::to_string(dict_value<int>(args, "index1")) + " "
                                 + std::to_string(dict_value<int>(args, "index2")));
            }
        });
    collection.deserializeJson(parse(R"({"items": [{"id": "a"}, {"id": "b"}]})"));
    const QvValue first = collection.item(0);
    // This is the very value the collection holds, not a new item with an equal id.
    collection.add(first, 2); // already held: nothing
    EXPECT_EQ(collection.count(), 2);
    collection.exchange(0, 1);
    collection.remove(1);
    collection.remove(5);
    // After the exchange "a" sits at index 1 and is the one removed. Index 5 does not exist, so
    // that call fires no event.
    EXPECT_EQ(events, (std::vector<std::string>{"exchange 0 1", "remove 1"}));
    EXPECT_EQ(qvValueAs<std::string>(qvSubModel(collection.item(0))->get("id")), "b");
}

TEST_F(CollectionTest, WritesItsItemsUnderItems)
{
    // An empty collection still writes its "items" array.
    EXPECT_EQ(collection.serializeToJson(), parse(R"({"items": []})"));
    collection.add(__QvValue__(1.5f), 0);
    collection.add(QvValue(), 1);
    collection.add(__QvValue__("x"), 2);
    // The null item is left out, so "x", added at index 2, is written as the second element.
    EXPECT_EQ(collection.serializeToJson(), parse(R"({"items": [1.5, "x"]})"));
}

/*
 * Exercises a property model through string keys, event listeners and conversion to and from JSON.
 * Each test starts from a freshly initialised model, changes it with set, trigger or
 * deserializeJson, and then checks the stored values and the recorded events. Values are handled
 * as pointers, so some checks compare the pointer itself and others what it points to. The log is
 * declared after the model it listens to and is therefore destroyed first.
 */
#include "ModelFakes.h"

#include <gtest/gtest.h>

#include <json/json.h>

using namespace modeltest;

namespace {

struct ModelTest : ::testing::Test {
    void SetUp() override { model.init(); }
    TreeModel model;
    EventLog log;
};

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

} // namespace

TEST_F(ModelTest, SetStoresTheCallersValueAndFiresEveryTime)
{
    log.listen(model, "change:fresh");
    const QvValue first = __QvValue__(1);
    model.set("fresh", first);
    // An equal value behind a new pointer: the second event expected below shows that set does not
    // suppress a change to the same value.
    model.set("fresh", __QvValue__(1));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].event, "change:fresh");
    // Nothing was stored under "fresh" before, so the first event carries null as its old value.
    EXPECT_EQ(log.entries[0].oldValue, nullptr);
    EXPECT_EQ(log.entries[0].newValue, first); // the very pointer, not a copy
    EXPECT_EQ(log.entries[1].oldValue, first);
    EXPECT_EQ(dict_value<int>({{"n", __QvValue__(5)}}, "n"), 5);
    // 5.0f is held as a float, and asking for an int throws instead of converting it.
    EXPECT_THROW(dict_value<int>({{"n", __QvValue__(5.0f)}}, "n"), std::bad_variant_access);
}

TEST_F(ModelTest, PathsReachIntoSubModelsOnly)
{
    // This stores a key that really ends in a slash; the "leaf/" row and the "literal" check below
    // depend on it.
    model.set("leaf/", __QvValue__("literal"));
    struct Row {
        const char* key;
        bool found;
    };
    for (const Row& row : {Row{"leaf/level", true}, Row{"f/level", false}, Row{"missing/level", false},
                           Row{"leaf/missing", false}, Row{"leaf//level", false}, Row{"leaf/", true}, Row{"", false}}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(model.get(row.key) != nullptr, row.found);
    }
    EXPECT_FLOAT_EQ(qvValueAs<float>(model.get("leaf/level")), 0.25f);
    EXPECT_EQ(qvValueAs<std::string>(model.get("leaf/")), "literal");
    // set never resolves a path: the leaf keeps its value.
    model.set("leaf/level", __QvValue__(0.75f));
    // The leaf is asked directly, because a path lookup on the model could not tell its value from
    // the literal key "leaf/level" that was just set.
    EXPECT_FLOAT_EQ(qvValueAs<float>(qvSubModel(model.get("leaf"))->get("level")), 0.25f);
}

TEST_F(ModelTest, ListenerAddedDuringATriggerWaitsForTheNextOne)
{
    std::vector<std::string> calls;
    model.on("ping", nullptr, [&](std::string, void*, const QvArguments&) {
        calls.push_back("first");
        // Each run of the first listener adds another "late" one. The second trigger therefore
        // calls the one added by the first trigger, but not the one it adds itself, which gives a
        // single "late".
        model.on("ping", nullptr, [&](std::string, void*, const QvArguments&) { calls.push_back("late"); });
    });
    model.trigger("ping", {});
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    model.trigger("ping", {});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "late"}));

    int owner = 0;
    void* seen = nullptr;
    model.on("own", &owner, [&](std::string, void* o, const QvArguments&) { seen = o; });
    model.trigger("own", {});
    EXPECT_EQ(seen, &owner);
    // An empty callback is accepted by on and throws only when trigger tries to call it.
    model.on("broken", nullptr, QvCallback());
    EXPECT_THROW(model.trigger("broken", {}), std::bad_function_call);
}

TEST_F(ModelTest, JsonIsConvertedToTheAlternativeEachPropertyHolds)
{
    struct Row {
        const char* json;
        const char* key;
        QvValue expected; // null: unchanged and no event
    };
    // The text property takes numbers as text, 2.5 with six decimals, and 4294967295 shows that
    // values beyond a signed 32-bit int survive. A bool, an empty string or an array leaves it
    // alone.
    const std::vector<Row> rows = {
        {R"({"t": 7})", "t", __QvValue__("7")},
        {R"({"t": 2.5})", "t", __QvValue__("2.500000")},
        {R"({"t": 4294967295})", "t", __QvValue__("4294967295")},
        {R"({"t": true})", "t", nullptr},
        {R"({"t": ""})", "t", nullptr},
        {R"({"t": [1]})", "t", nullptr},
        {R"({"f": 2})", "f", __QvValue__(2.0f)},
        {R"({"f": null})", "f", __QvValue__(0.0f)},
        {R"({"b": 0})", "b", __QvValue__(false)},
        {R"({"i": -7.0})", "i", __QvValue__(-7)},
        {R"({"u": 9})", "u", __QvValue__(9u)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        // Every row needs its own model, or a value stored by an earlier row would become the
        // starting point of the next.
        TreeModel fresh;
        fresh.init();
        EventLog events;
        events.listen(fresh, std::string("change:") + row.key);
        const QvValue before = fresh.get(row.key);
        fresh.deserializeJson(parse(row.json));
        if (row.expected == nullptr) {
            EXPECT_TRUE(events.entries.empty());
            EXPECT_EQ(fresh.get(row.key), before);
        } else {
            ASSERT_EQ(events.entries.size(), 1u);
            // The pointees are compared, since the conversion stores a value of its own and the
            // pointers would differ.
            EXPECT_EQ(*fresh.get(row.key), *row.expected);
        }
    }
}

TEST_F(ModelTest, DeserialisingSkipsStrangersAndNullPropertiesAndReachesSubModels)
{
    log.listen(model, "change:none");
    model.deserializeJson(parse(R"({"stranger": 1, "none": "x", "leaf": {"level": 0.5}, "t": "new"})"));
    // "none" exists but holds null, so there is no alternative to convert "x" to, and no event is
    // fired.
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(model.get("stranger"), nullptr);
    EXPECT_EQ(model.get("none"), nullptr);
    EXPECT_FLOAT_EQ(qvValueAs<float>(model.get("leaf/level")), 0.5f);
    EXPECT_EQ(qvValueAs<std::string>(model.get("t")), "new");
    EXPECT_FLOAT_EQ(qvValueAs<float>(model.get("f")), 0.5f); // missing members keep their values

    // Keys applied before a failing conversion stay applied.
    EXPECT_THROW(model.deserializeJson(parse(R"({"b": false, "f": "loud"})")), Json::Exception);
    EXPECT_FALSE(qvValueAs<bool>(model.get("b")));
    EXPECT_THROW(model.deserializeJson(parse("[1, 2]")), Json::Exception);
}

TEST_F(ModelTest, SerialisingWritesEachAlternativeAndLeavesNullsOut)
{
    model.set("f", __QvValue__(0.1f));
    const Json::Value json = model.serializeJsonProperties({"f", "t", "b", "i", "u", "leaf", "none", "missing"});
    // 0.1f is widened to double before it is written, so the nearest float to 0.1 shows up with
    // all its digits.
    EXPECT_EQ(json["f"].asDouble(), 0.10000000149011612);
    EXPECT_EQ(json["t"], "text");
    EXPECT_EQ(json["b"], true);
    EXPECT_TRUE(json["i"].isInt());
    EXPECT_EQ(json["i"].asInt(), 3);
    EXPECT_EQ(json["u"].type(), Json::uintValue);
    EXPECT_EQ(json["leaf"], Json::Value(Json::objectValue)); // the base serialisation
    EXPECT_FALSE(json.isMember("none"));
    EXPECT_FALSE(json.isMember("missing"));
    // Eight names were asked for; "none" and "missing" drop out, which leaves six.
    EXPECT_EQ(json.size(), 6u);
}

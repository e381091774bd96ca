/*
 * Runs a GuitarModelingModel against a stub block that records the calls it gets, to check which
 * stored response goes to which slot and in what order parameters and responses arrive. The
 * fixture stores two profiles for the instrument "strat", one of a size the block takes and one it
 * refuses. A load takes preset data, sets its parameters on the block, then looks up the profile
 * for its pickup in the manager and passes it on as raw floats. Restoring a saved state goes the
 * same way and then repeats parameter 0.
 */
#include "core/QvModel/GuitarModelingModel.h"

#include "support/StubBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A guitar-modelling block: a few parameters and the three response slots,
// each taking exactly 2048 floats.
class ModelingBlock : public StubBlock {
public:
    int paramCount() override { return 3; }
    void setParam(int index, float value) override
    {
        // Recorded before the range check, so a call with an index outside 0 to 2 would show up
        // too.
        calls.push_back("setParam " + std::to_string(index));
        if (index >= 0 && index < 3)
            values[static_cast<size_t>(index)] = value;
    }
    float paramValue(int index) override { return index >= 0 && index < 3 ? values[static_cast<size_t>(index)] : 0.0f; }
    std::string getId() override { return "GuitarModeling"; }
    std::string paramValueString(int) override { return {}; }
    bool isActive() override { return active; }
    void activate() override { active = true; }
    void deactivate() override { active = false; }
    bool setBinaryData(int slot, void*, int size) override
    {
        // The size is in bytes, and the call is recorded before the verdict, so refused data can
        // be checked as well.
        calls.push_back("binary " + std::to_string(slot) + " " + std::to_string(size));
        // 2048 floats of 4 bytes make 8192; any other size is refused, as is a slot outside 0 to
        // 2.
        return slot >= 0 && slot < 3 && size == 8192;
    }

    std::vector<float> values = std::vector<float>(3, 0.0f);
    std::vector<std::string> calls;
    bool active = true;
};

// Builds a profile of the given length; only its length matters, since the block never looks at
// the samples.
Json::Value response(int floats)
{
    Json::Value data(Json::arrayValue);
    for (int i = 0; i < floats; ++i)
        data.append(0.5);
    return data;
}

class GuitarModeling : public ::testing::Test {
protected:
    GuitarModeling()
    {
        // The model is initialised and given its block before anything is loaded; the second model
        // further down follows the same order.
        model.init();
        model.setCore(&block);
        Json::Value item;
        item["instrumentId"] = "strat";
        item["binaryParam"][0]["id"] = 1;
        item["binaryParam"][0]["value"] = response(2048);
        item["binaryParam"][1]["id"] = 2;
        item["binaryParam"][1]["value"] = response(100); // the block refuses this size
        model.manager().profiling().PushBack(new Json::Value(item));
    }
    // Parameter 1 is left out on purpose. With parameter 0 the array holds ids 0 and 2; without
    // it, id 2 moves to index 0, so the array has no null gap.
    static Json::Value presetData(int pickup, bool withParamZero = true)
    {
        Json::Value data;
        data["instrumentId"] = "strat";
        data["pickupType"] = pickup;
        if (withParamZero) {
            data["param"][0]["id"] = 0;
            data["param"][0]["value"] = 0.25;
        }
        data["param"][withParamZero ? 1 : 0]["id"] = 2;
        data["param"][withParamZero ? 1 : 0]["value"] = 0.75;
        return data;
    }

    // Declared before the model and therefore destroyed after it, so the model's pointer to the
    // block stays valid throughout.
    ModelingBlock block;
    GuitarModelingModel model;
};

} // namespace

TEST_F(GuitarModeling, PickupTypeChoosesTheResponseSlot)
{
    // Pickup 4 reads the profile stored under 4 and gives it to slot 1.
    model.manager().profiling().at(0)["binaryParam"][0]["id"] = 4;
    EXPECT_TRUE(model.LoadTempPreset(presetData(4)));
    // The response comes after the parameters. A direct load ends here; the repeat of parameter 0
    // belongs to restoring.
    EXPECT_EQ(block.calls.back(), "binary 1 8192");
    EXPECT_FLOAT_EQ(block.values[0], 0.25f);
    EXPECT_FLOAT_EQ(block.values[2], 0.75f);

    // A profile the block refuses fails the load; the parameters stay applied.
    block.values.assign(3, 0.0f);
    EXPECT_FALSE(model.LoadTempPreset(presetData(2)));
    // 100 floats of 4 bytes: the data reached the block and was refused there, not sorted out
    // earlier by the model.
    EXPECT_EQ(block.calls.back(), "binary 2 400");
    // This value was reset to 0 just before, so 0.75 shows that the failed load still set it;
    // nothing is rolled back.
    EXPECT_FLOAT_EQ(block.values[2], 0.75f);

    EXPECT_FALSE(model.LoadTempPreset(presetData(7))); // no profile stored
    EXPECT_FALSE(model.LoadTempPreset(Json::Value()));
}

TEST_F(GuitarModeling, RestoreAppliesTheTemporaryPresetOrLetsTheManagerChoose)
{
    model.manager().profiling().at(0)["binaryParam"][0]["id"] = 1;
    Json::Value state;
    state["currentPresetData"] = presetData(1);
    // Without the id member the whole state is ignored, even though its preset data is complete.
    model.deserializeJson(state); // no "currentPresetId": nothing
    EXPECT_TRUE(block.calls.empty());
    EXPECT_TRUE(model.manager().tempPresetInfo().isNull());

    model.manager().setCurrentPresetId("kept");
    state["currentPresetId"] = 7; // not a string: the id stays
    // The member has to be there, but its type matters only for the id itself: a number leaves
    // "kept" alone and the preset data is still applied.
    model.deserializeJson(state);
    EXPECT_EQ(model.manager().currentPresetId(), "kept");
    EXPECT_EQ(model.manager().tempPresetInfo()["instrumentId"], "strat");
    // Parameters, the response, then parameter 0 once more.
    EXPECT_EQ(block.calls, (std::vector<std::string>{"setParam 0", "setParam 2", "binary 1 8192", "setParam 0"}));

    // Without parameter 0 nothing is set twice.
    block.calls.clear();
    state["currentPresetData"] = presetData(1, false);
    model.deserializeJson(state);
    EXPECT_EQ(block.calls, (std::vector<std::string>{"setParam 2", "binary 1 8192"}));

    // Parameters written are the block's, whatever the manager stored.
    block.values = {0.1f, 0.2f, 0.3f};
    const Json::Value written = model.serializeToJson();
    EXPECT_EQ(written["currentPresetId"], "kept");
    // The last restored preset named only parameter 2, so three entries show that the list is
    // built from the block's paramCount() and current values.
    ASSERT_EQ(written["currentPresetData"]["param"].size(), 3u);
    EXPECT_FLOAT_EQ(written["currentPresetData"]["param"][2]["value"].asFloat(), 0.3f);
    EXPECT_EQ(written["currentPresetData"]["param"][2]["id"], 2);

    // No instrument id: the manager picks the first instrument itself.
    GuitarModelingModel fresh;
    fresh.init();
    fresh.setCore(&block);
    // Without profiling data the manager would choose nothing and leave its temporary preset null.
    fresh.manager().profiling().PushBack(new Json::Value(model.manager().profiling().at(0)));
    Json::Value instrument;
    instrument["instrumentId"] = "tele";
    instrument["profilingList"].append(3);
    fresh.manager().instruments().PushBack(new Json::Value(instrument));
    Json::Value anonymous;
    anonymous["currentPresetId"] = "x";
    anonymous["currentPresetData"]["pickupType"] = 1;
    fresh.deserializeJson(anonymous);
    EXPECT_EQ(fresh.manager().tempPresetInfo()["instrumentId"], "tele");
    // The 3 comes from the chosen instrument's profiling list; the pickup 1 in the state is
    // dropped along with the rest of the nameless preset.
    EXPECT_EQ(fresh.manager().tempPresetInfo()["pickupType"], 3);
    EXPECT_EQ(fresh.manager().tempPresetInfo()["presetId"], "");
    // No preset is stored, so the parameters are the block's own, one for each of its three.
    EXPECT_EQ(fresh.manager().tempPresetInfo()["param"].size(), 3u);
}

/*
 * Tests the scene commands, which keep variants of the chain in numbered slots: 0 to 3 for the
 * scenes and -1 for the base. Expanding fills the slots, edit commands then write into one of
 * them, and loading a slot brings its values into the live effects. The tests therefore look in
 * two places, the slot's JSON in path.sceneSlots() and the effects themselves. Collapsing returns
 * the base values to the chain and empties the base.
 */
#include "SigPathRig.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/LiveSigPath/SceneCommands.h"

#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"

#include <gtest/gtest.h>

using commandrig::address;
using namespace qv::livesigpath;
using qv::FxIndex;

namespace {

// Amp, spring tank and cabinet, the scenes expanded.
class Scenes : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override
    {
        load(preset("Scenes", 120.0f));
        // The edit commands and the reset work against the base entry that this creates.
        run(expandSceneSlot);
    }
    static Json::Value slotArgs(const Json::Value& slot, const FxIndex& at = kSpringAt)
    {
        return argsWith("slotIndex", slot, argsWith("fxIndex", address(at.group, at.channel, at.index)));
    }
    static Json::Value parameterArgs(int slot, int id, double value, const FxIndex& at = kSpringAt)
    {
        return argsWith("id", id, argsWith("value", value, slotArgs(slot, at)));
    }
    // The base is among the keys, so an expanded chain gives five numbers, from -1 to 3.
    std::vector<int> slotNumbers() const
    {
        std::vector<int> numbers;
        for (const auto& [slot, data] : path.sceneSlots())
            numbers.push_back(slot);
        return numbers;
    }
    // May stand below the functions that use it as a default argument, since those are compiled
    // with the whole class known.
    static constexpr FxIndex kSpringAt{0, 0, 1};
};

} // namespace

TEST_F(Scenes, NamesEditedMarksAndCounts)
{
    // Counts edited slots and not existing ones: four scenes exist here, yet the answer is 0.
    EXPECT_EQ(run(getSceneCount), 0);
    EXPECT_EQ(run(getSceneName, argsWith("slotIndex", 2)), "Untitled");

    run(renameScene, argsWith("name", "Lead", argsWith("slotIndex", 2)));
    EXPECT_EQ(run(getSceneName, argsWith("slotIndex", 2)), "Lead");
    EXPECT_EQ(run(getSceneCount), 1);
    Json::Value status;
    // The marks begin at slot 0, without the base, so the third one belongs to slot 2. A new name
    // alone is enough to set it.
    json::parseJsonText(R"({"edited": [false, false, true, false]})", status);
    EXPECT_EQ(run(getSceneStatus), status);

    // A name that is no text reads "Untitled"; the slot is edited all the same.
    run(renameScene, argsWith("name", Json::Value(), argsWith("slotIndex", 1)));
    EXPECT_EQ(run(getSceneName, argsWith("slotIndex", 1)), "Untitled");
    EXPECT_EQ(run(getSceneCount), 2);

    // Reads create nothing.
    EXPECT_EQ(run(getSceneName, argsWith("slotIndex", 9)), "Untitled");
    run(getSceneStatus);
    // A lookup that adds absent keys would have left a 9 here.
    EXPECT_EQ(slotNumbers(), (std::vector<int>{-1, 0, 1, 2, 3}));
    EXPECT_EQ(run(getSceneCount), 2);
    // The two renames make no undo step.
    EXPECT_EQ(history.undoCount(), 0);
}

TEST_F(Scenes, LoadingShowsASlotAndOutOfRangeShowsNone)
{
    const float base = fxAt(kSpringAt)->getParameter(1);
    run(setFxParameterForScene, parameterArgs(1, 1, 0.875));
    // The edit reaches the live effect at once, although slot 1 has not been loaded yet.
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), 0.875f);
    run(loadScene, argsWith("slotIndex", 0));
    // Slot 0 was not edited and still holds the preset's value, which now replaces the 0.875 in
    // the chain.
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), base);
    const Json::Value shown = run(loadScene, argsWith("slotIndex", 1));
    EXPECT_EQ(shown["edited"], true);
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), 0.875f);
    EXPECT_EQ(run(getLatestEditedSceneSlot), 1);

    // The base: replied, not applied.
    EXPECT_EQ(run(loadScene, argsWith("slotIndex", -1)), path.sceneSlots().at(-1));
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), 0.875f);
    EXPECT_EQ(run(getLatestEditedSceneSlot), 1);

    EXPECT_TRUE(run(loadScene, argsWith("slotIndex", 4)).isNull());
    // Slot 4 is one past the last. The latest slot becomes -1, while the chain keeps the values it
    // had.
    EXPECT_EQ(run(getLatestEditedSceneSlot), -1);
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), 0.875f);
}

TEST_F(Scenes, ClearingTheShownSlotRestoresThePreset)
{
    const float base = fxAt(kSpringAt)->getParameter(1);
    run(loadScene, argsWith("slotIndex", 0));
    run(setFxParameterForScene, parameterArgs(0, 1, 0.125));
    run(deactiveFxForScene, slotArgs(0));
    run(renameScene, argsWith("name", "Quiet", argsWith("slotIndex", 0)));
    EXPECT_FALSE(fxAt(kSpringAt)->IsActive());

    run(clearScene, argsWith("slotIndex", 0));
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), base);
    EXPECT_TRUE(fxAt(kSpringAt)->IsActive());
    EXPECT_EQ(run(getSceneName, argsWith("slotIndex", 0)), "Untitled");
    // One clear takes back the value, the on/off state, the name and the edited mark together.
    EXPECT_EQ(run(getSceneCount), 0);
}

TEST_F(Scenes, ResetPutsTheBaseEntryIntoTheShownSlotAndTheChain)
{
    const float base = fxAt(kSpringAt)->getParameter(1);
    run(loadScene, argsWith("slotIndex", 2));
    run(setFxParameterForScene, parameterArgs(2, 1, 0.5));
    run(deactiveFxForScene, slotArgs(2));
    // No slot is passed: the command works on the one shown, which the load above made 2.
    run(resetFxParameterForScene, argsWith("fxIndex", address(0, 0, 1)));
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), base);
    EXPECT_TRUE(fxAt(kSpringAt)->IsActive());
    const Json::Value& slot = path.sceneSlots().at(2);
    // The outer "Fxs" counts groups and the inner one blocks, so [0] and [1] lead to the spring
    // tank. The whole entry must equal the base, not just the one parameter.
    EXPECT_EQ(slot["KelmosPreset"]["Fxs"][0]["Fxs"][1], path.sceneSlots().at(-1)["KelmosPreset"]["Fxs"][0]["Fxs"][1]);
}

TEST_F(Scenes, SlotsAndAddressesOutsideTheScenesAreRefused)
{
    // A copy, because a reference would follow any change to the slot and the comparison would
    // prove nothing.
    const Json::Value before = path.sceneSlots().at(3);
    LogCapture log;
    run(renameScene, argsWith("name", "Seven", argsWith("slotIndex", 7)));
    run(setFxParameterForScene, parameterArgs(7, 1, 0.5));
    run(activeFxForScene, slotArgs(-1));
    run(clearScene, argsWith("slotIndex", 4));
    // One line for each of the four commands. The edit refuses -1, although loadScene accepts it.
    EXPECT_EQ(log.startingWith("ERROR|sigpath|scene slot").size(), 4u);
    EXPECT_EQ(slotNumbers(), (std::vector<int>{-1, 0, 1, 2, 3}));

    // Addresses the base has no block at: the slot does not grow to them.
    run(loadScene, argsWith("slotIndex", 3));
    // Indexing a JsonCpp array for writing adds the missing entry, so an unchecked 1000000 would
    // swell the slot. Index 3 is the nearest miss, just past the blocks 0 to 2.
    for (const FxIndex& at : {FxIndex{0, 0, 1000000}, FxIndex{0, 0, -1}, FxIndex{5, 0, 0}, FxIndex{0, 0, 3}}) {
        run(setFxParameterForScene, parameterArgs(3, 1, 0.5, at));
        run(setAmpCabParamForScene, parameterArgs(3, 1, 0.5, at));
        run(deactiveFxForScene, slotArgs(3, at));
        run(resetFxParameterForScene, argsWith("fxIndex", address(at.group, at.channel, at.index)));
    }
    EXPECT_EQ(path.sceneSlots().at(3), before);
    // Four addresses times four commands, one line each.
    EXPECT_EQ(log.startingWith("ERROR|sigpath|no scene block").size(), 16u);
}

TEST_F(Scenes, MixerValuesOutOfRangeAreRecordedButNotPlayed)
{
    CommandRig::run<ToggleDualPathCommand>(Json::Value(Json::objectValue));
    // The toggle changed the shape of the chain, so the slots are expanded again to hold an entry
    // for the mixer.
    run(expandSceneSlot);
    auto* mixer = dynamic_cast<qv::Mixer*>(fxAt({2, 0, 0}));
    ASSERT_NE(mixer, nullptr);
    run(setMixerParamsForScene, parameterArgs(0, 1, 1.5, {2, 0, 0}));
    // The slot takes 1.5 as it is, while the live mixer stays at 0.76. The 0.25 further down is in
    // range and reaches both.
    EXPECT_FLOAT_EQ(mixer->mixFx()->getParameter(1), 0.76f);
    const Json::Value& recorded = path.sceneSlots().at(0)["KelmosPreset"]["Fxs"][2]["Fxs"][0]["Parameters"];
    bool found = false;
    // Entries are found by their "index" member, not by their position in the array.
    for (const Json::Value& parameter : recorded)
        found = found || (parameter["index"] == 1 && parameter["value"] == 1.5);
    EXPECT_TRUE(found);

    run(setMixerParamsForScene, parameterArgs(0, 1, 0.25, {2, 0, 0}));
    EXPECT_FLOAT_EQ(mixer->mixFx()->getParameter(1), 0.25f);
}

TEST_F(Scenes, CollapsingPutsTheBaseBack)
{
    const float base = fxAt(kSpringAt)->getParameter(1);
    run(loadScene, argsWith("slotIndex", 1));
    run(setFxParameterForScene, parameterArgs(1, 1, 0.0625));
    run(collapseSceneSlot);
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), base);
    // The key -1 stays in the map with a null value; at() would throw if it were gone.
    EXPECT_TRUE(path.sceneSlots().at(-1).isNull());
    EXPECT_FALSE(path.sceneSlotsExpanded());
    // Collapsed: a reset has no base to go back to.
    run(resetFxParameterForScene, argsWith("fxIndex", address(0, 0, 1)));
    EXPECT_EQ(fxAt(kSpringAt)->getParameter(1), base);
}

/*
 * Drives the block commands with JSON arguments and checks the reply together with the state left
 * in the effects, the host and the log. The fixture loads a three-block chain, a command aimed at
 * one block finds it through the address under "index", and fxAt reads the same block back
 * directly. Splitting the chain moves its blocks to new addresses, so the tests that split use
 * other indexes. Addresses without a block are tried too.
 */
#include "SigPathRig.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/LiveSigPath/BlockCommands.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using commandrig::address;
using namespace qv::livesigpath;
using qv::FxIndex;

namespace {

// Amp, spring tank, cabinet.
class Blocks : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override { load(preset("Chain", 120.0f)); }
    void split() { CommandRig::run<ToggleDualPathCommand>(Json::Value(Json::objectValue)); }
};

// These hold while the chain is unsplit. After split() the blocks sit in group 1 and the middle
// number picks the path, so path 1's spring tank is {1, 0, 1}.
const FxIndex kAmpAt{0, 0, 0}, kSpringAt{0, 0, 1}, kCabAt{0, 0, 2};

} // namespace

TEST_F(Blocks, SetParameterTakesTheIdAsNumberOrDecimalTextAndReportsTheMappedSlot)
{
    ASSERT_TRUE(path.checkAndSetAutomation(7, kSpringAt, 1));
    const struct {
        Json::Value id;
        int parameter;
    } rows[] = {{1, 1}, {"1", 1}, {" 1 knob", 1}, {1.0, 1}, {"x", 0}, {Json::Value(Json::arrayValue), 0}};
    // Rises by 0.1 per row, from 0.2 in the first to 0.7 in the last, so a write that did nothing
    // can't pass on the number left by the row before.
    float value = 0.1f;
    for (const auto& row : rows) {
        value += 0.1f;
        run(setFxParameter, argsWith("id", row.id, argsWith("value", value, argsWith("index", address(0, 0, 1)))));
        EXPECT_FLOAT_EQ(fxAt(kSpringAt)->getParameter(row.parameter), value) << row.id.toStyledString();
    }
    // Only the mapped parameter reaches the host, once per change.
    ASSERT_EQ(host.params.size(), 4u);
    EXPECT_EQ(host.params.back().first, 7);

    LogCapture log;
    run(setFxParameter, argsWith("id", 1, argsWith("index", address(4, 0, 0))));
    EXPECT_EQ(log.startingWith("ERROR|sigpath|fx == nullptr. group = 4").size(), 1u);
    EXPECT_EQ(host.params.size(), 4u);
}

TEST_F(Blocks, BinaryDataIsReadAsWholeFloatsWithNanAsZero)
{
    insert("Test.Data", {0, 0, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DataProbe::binary = {0.5f, nan, 0.25f};
    // Four bytes make a float and a remainder is dropped: 11 bytes give two floats, 3 give none.
    // The NaN in second place comes out as 0.0, as JSON has no form for NaN.
    const struct {
        int bytes;
        const char* reply;
    } rows[] = {{0, "[]"}, {3, "[]"}, {4, "[0.5]"}, {8, "[0.5,0.0]"}, {11, "[0.5,0.0]"}, {12, "[0.5,0.0,0.25]"}};
    for (const auto& row : rows) {
        DataProbe::binaryBytes = row.bytes;
        Json::Value expected;
        json::parseJsonText(row.reply, expected);
        EXPECT_EQ(run(getBinaryData, argsWith("index", address(0, 0, 0))), expected) << row.bytes;
    }
    EXPECT_EQ(run(getBinaryData, argsWith("index", address(3, 0, 0))), Json::Value(Json::arrayValue));
}

TEST_F(Blocks, RealTimeDataReadsIntoAFixedBufferOfThirtyTwoBytes)
{
    insert("Test.Data", {0, 0, 0});
    DataProbe::realtimeValue = 0.75f;
    // Sizes 4 and 32 return the value, while 0, 36 and 4096 give 0.0. The largest read is checked
    // afterwards because the reply alone wouldn't show whether an oversized request had reached
    // the probe.
    const struct {
        int bytes;
        double reply;
    } rows[] = {{4, 0.75}, {32, 0.75}, {0, 0.0}, {36, 0.0}, {4096, 0.0}};
    for (const auto& row : rows) {
        DataProbe::realtimeBytes = row.bytes;
        EXPECT_EQ(run(getFxRealTimeData, argsWith("id", "0", argsWith("index", address(0, 0, 0)))), row.reply) << row.bytes;
    }
    EXPECT_EQ(DataProbe::largestRealtimeRead, 32);

    LogCapture log;
    EXPECT_EQ(run(getFxRealTimeData, argsWith("index", address(6, 0, 0))), 0.0);
    EXPECT_TRUE(log.contains("WARN|sigpath|Effect pointer (fx) is null."));
    EXPECT_EQ(run(getGearParameterText, argsWith("index", address(6, 0, 0))), "");
    EXPECT_TRUE(log.contains("WARN|sigpath|Cannot get Fx parameter text: Effect pointer (fx) is null."));
}

TEST_F(Blocks, ActiveBlocksListTheFirstPathBeforeTheSecond)
{
    split();
    // Path 1 keeps amp and cabinet, path 2 just its amp. The two differ, so a swapped order would
    // show in the reply.
    fxAt({1, 0, 1})->Deactivate(); // spring tank of path 1
    fxAt({1, 1, 1})->Deactivate(); // cabinet of path 2
    EXPECT_EQ(run(getActiveBlocks), "Splitter,TarnOneAmp,TarnAmpCab,TarnOneAmp,Mixer");

    load(preset("Chain", 120.0f));
    // Blocks behind a removed one move up, so removing the first address three times empties the
    // chain.
    for (int n = 0; n < 3; ++n)
        CommandRig::run<RemoveFxCommand>(argsWith("index", address(0, 0, 0)));
    ASSERT_TRUE(names().empty());
    EXPECT_EQ(run(getActiveBlocks), "");
}

TEST_F(Blocks, MixerControlsFollowTheTable)
{
    split();
    auto* mixer = dynamic_cast<qv::Mixer*>(fxAt({2, 0, 0}));
    ASSERT_NE(mixer, nullptr);
    mixer->setAutomationForParam(4, 3);
    std::vector<int> slots;
    model.on("onUpdateAutoParam", this, [&](std::string, void*, const QvArguments& args) {
        slots.push_back(dict_value<std::int32_t>(args, "autoParamId"));
    });
    LogCapture log;
    // The rows build on each other. Path 2 starts at 0.76; id "5" with 0.9 links the gains and
    // copies 0.3 over it, 0.6 then moves both, and 0.5 unlinks without changing either. The copy
    // made by linking changes parameter 3 as well, yet adds no entry to slots.
    const struct {
        Json::Value id;
        float value;
        float gain1, gain2;
        bool linked;
    } rows[] = {
        {1, 0.3f, 0.3f, 0.76f, false},
        {1, 1.5f, 0.3f, 0.76f, false},  // out of range: nothing
        {"5", 0.9f, 0.3f, 0.3f, true},  // link: path 2 takes path 1's gain
        {3, 0.6f, 0.6f, 0.6f, true},    // linked gains move together
        {5, 0.5f, 0.6f, 0.6f, false},   // not above 0.5: unlinked
        {3, 0.2f, 0.6f, 0.2f, false},
        {9, 0.5f, 0.6f, 0.2f, false},
    };
    for (const auto& row : rows) {
        run(setMixerParams, argsWith("id", row.id, argsWith("value", row.value)));
        EXPECT_FLOAT_EQ(mixer->mixFx()->getParameter(1), row.gain1) << row.id.toStyledString() << row.value;
        EXPECT_FLOAT_EQ(mixer->mixFx()->getParameter(3), row.gain2) << row.id.toStyledString() << row.value;
        EXPECT_EQ(mixer->linked(), row.linked) << row.id.toStyledString() << row.value;
    }
    EXPECT_TRUE(log.contains("ERROR|sigpath|undefined id = 9"));
    // Slot 4 drives path 2's gain: the two changes of control 3 name it.
    EXPECT_EQ(slots, (std::vector<int>{4, 4}));
}

TEST_F(Blocks, CabinetModuleChangesOnlyWhenTheNewBlockIsBuilt)
{
    auto* cab = dynamic_cast<CFxMidiDeco*>(fxAt(kCabAt));
    // Kept as a separate string because the block is replaced below; after that, cab serves just
    // as an address to compare with.
    const std::string id = cab->uniqueId();
    // Makes the carried-over state visible: the new block has to come up inactive too.
    cab->Deactivate();
    Json::Value args = argsWith("index", address(0, 0, 2));

    run(changeAmpCabModule, argsWith("to", "No.Such.Cabinet", args));
    EXPECT_EQ(fxAt(kCabAt), cab) << "the old cabinet stays";

    run(changeAmpCabModule, argsWith("to", "DorvelCab", args));
    auto* fresh = dynamic_cast<CFxMidiDeco*>(fxAt(kCabAt));
    ASSERT_NE(fresh, cab);
    EXPECT_EQ(fresh->uniqueId(), id);
    EXPECT_FALSE(fresh->IsActive());
    EXPECT_EQ(names().size(), 3u);

    const CFx* amp = fxAt(kAmpAt);
    run(changeAmpCabModule, argsWith("to", "DorvelCab", argsWith("index", address(0, 0, 0))));
    EXPECT_EQ(fxAt(kAmpAt), amp);
}

TEST_F(Blocks, CabinetParametersAreTheCabinetBlocksOnly)
{
    run(setAmpCabParam, argsWith("id", 5, argsWith("value", 0.25, argsWith("index", address(0, 0, 2)))));
    EXPECT_EQ(fxAt(kCabAt)->getParameter(5), 0.25f);
    const float ampBefore = fxAt(kAmpAt)->getParameter(1);
    run(setAmpCabParam, argsWith("id", 1, argsWith("value", 0.125, argsWith("index", address(0, 0, 0)))));
    EXPECT_EQ(fxAt(kAmpAt)->getParameter(1), ampBefore);
    // Unlike setFxParameter, which takes "1" as 1, this command turns "5" into parameter 0.
    // Parameter 5 keeps its 0.25, as the listing below confirms.
    run(setAmpCabParam, argsWith("id", "5", argsWith("value", 0.5, argsWith("index", address(0, 0, 2)))));
    EXPECT_EQ(fxAt(kCabAt)->getParameter(0), 0.5f) << "a text id reads 0";

    const Json::Value cab = run(getAmpCabParams, argsWith("index", address(0, 0, 2)))["cab_params"];
    ASSERT_EQ(static_cast<int>(cab.size()), fxAt(kCabAt)->getNumParameters());
    EXPECT_EQ(cab[5]["index"], 5);
    EXPECT_EQ(cab[5]["value"], 0.25);
    // A block that is no cabinet gives an empty array, whereas an address with no block gives an
    // object with err_code -1, so a caller can tell the two apart.
    EXPECT_EQ(run(getAmpCabParams, argsWith("index", address(0, 0, 0)))["cab_params"], Json::Value(Json::arrayValue));
    EXPECT_EQ(run(getAmpCabParams, argsWith("index", address(0, 0, 9)))["cab_params"]["err_code"], -1);
}

TEST_F(Blocks, SelectionNamesABlock)
{
    run(selectFx, argsWith("index", address(0, 0, 1)));
    EXPECT_EQ(path.selectedProcessor(), fxAt(kSpringAt));
    LogCapture log;
    run(selectFx, argsWith("index", address(0, 0, 7)));
    EXPECT_TRUE(log.contains("ERROR|sigpath|unable to find selected effect."));
    EXPECT_EQ(path.selectedProcessor(), fxAt(kSpringAt));
}

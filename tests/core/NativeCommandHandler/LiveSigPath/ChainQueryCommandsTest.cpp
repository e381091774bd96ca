/*
 * Covers the commands that read the chain or the effect registry, and the one that puts a
 * parameter back to its default. Replies are compared with expected JSON or with the same data
 * taken from the model by another route. Addresses without a block and ids that name no effect
 * must end in an empty or null reply or a log line.
 */
#include "SigPathRig.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/LiveSigPath/ChainQueryCommands.h"

#include <gtest/gtest.h>

#include <algorithm>

using commandrig::address;
using namespace qv::livesigpath;

namespace {

class ChainQueries : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override { load(preset("Inspect", 120.0f)); }
    // The channel is fixed at 0, so a test gives only the group and the index within it.
    Json::Value typeAt(int group, int index) { return run(getSigpathObjType, argsWith("index", address(group, 0, index))); }
};

} // namespace

TEST_F(ChainQueries, BlockKindsAreProductIds)
{
    EXPECT_EQ(typeAt(0, 0), "TarnOneAmp");
    EXPECT_EQ(typeAt(0, 1), "Amp.SpringReverbTank");
    EXPECT_EQ(typeAt(0, 2), "DorvelCab");
    // With a dual path the same addresses lead to other blocks: group 0 now begins with the
    // splitter, and group 2 with the mixer.
    CommandRig::run<ToggleDualPathCommand>(Json::Value(Json::objectValue));
    EXPECT_EQ(typeAt(0, 0), "Splitter");
    EXPECT_EQ(typeAt(2, 0), "Mixer");
    LogCapture log;
    EXPECT_EQ(typeAt(7, 0), "");
    EXPECT_TRUE(log.contains("WARN|sigpath|Effect pointer (fx) is null."));
}

TEST_F(ChainQueries, EffectIdsAndTheirParameters)
{
    const Json::Value ids = run(getDspIDs);
    ASSERT_GT(ids.size(), 3u);
    std::vector<std::string> keys;
    // Stops before the last two ids, which stand outside the sorted part: "native.NAMBlock" comes
    // before "native.NAMAmp". Adding 2 to i, where size() - 2 would also do, keeps the unsigned
    // arithmetic from wrapping on a short list.
    for (Json::ArrayIndex i = 0; i + 2 < ids.size(); ++i)
        keys.push_back(ids[i].asString());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Test.Data"), keys.end());
    EXPECT_EQ(ids[ids.size() - 2], "native.NAMBlock");
    EXPECT_EQ(ids[ids.size() - 1], "native.NAMAmp");

    // An empty array and null mean different things here: the first is a known effect without
    // parameters to list, the second an id that is unknown, not text, or passed under the key
    // "dspId". Both have size 0, so the isNull comparison at the end of the loop tells them apart.
    const struct {
        Json::Value args;
        const char* reply;
    } rows[] = {
        {argsWith("dspID", "native.NAMBlock"), "[]"},
        {argsWith("dspID", "native.NAMAmp"),
         R"([{"index": 0, "type": "range"}, {"index": 1, "type": "range"}, {"index": 2, "type": "range"},
             {"index": 3, "type": "range"}])"},
        {argsWith("dspID", "Test.Data"),
         R"([{"index": 0, "type": "range"}, {"index": 1, "type": "step", "value": [0.0, 0.001, 0.002]}])"},
        {argsWith("dspId", "Test.Data"), "null"},
        {argsWith("dspID", "No.Such.Effect"), "null"},
        {argsWith("dspID", Json::Value(Json::objectValue)), "null"},
    };
    for (const auto& row : rows) {
        Json::Value expected;
        json::parseJsonText(row.reply, expected);
        const Json::Value reply = run(getDspParameters, row.args);
        ASSERT_EQ(reply.size(), expected.size()) << row.args.toStyledString();
        // The discrete values as the effect lists them, in float.
        for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(reply[i]["index"], expected[i]["index"]);
            EXPECT_EQ(reply[i]["type"], expected[i]["type"]);
            // A "range" entry has no "value"; reading it gives null with size 0, and the inner
            // loop is skipped.
            EXPECT_EQ(reply[i]["value"].size(), expected[i]["value"].size());
            for (Json::ArrayIndex k = 0; k < expected[i]["value"].size(); ++k)
                EXPECT_FLOAT_EQ(reply[i]["value"][k].asFloat(), expected[i]["value"][k].asFloat());
        }
        EXPECT_EQ(reply.isNull(), expected.isNull());
    }
}

TEST_F(ChainQueries, AParameterGoesBackToAFreshBlocksValue)
{
    CFx* spring = fxAt({0, 0, 1});
    auto fresh = path.presetHelper()->createFXById("Amp.SpringReverbTank");
    // Picks a value that differs from the default, 0.5 in case the default is 0.125 itself.
    // Otherwise a command that does nothing would pass.
    spring->setParameter(1, fresh->getParameter(1) == 0.125f ? 0.5f : 0.125f);
    run(setFxParamToDefaultValue, argsWith("id", 1, argsWith("index", address(0, 0, 1))));
    EXPECT_EQ(spring->getParameter(1), fresh->getParameter(1));

    LogCapture log;
    run(setFxParamToDefaultValue, argsWith("id", 1, argsWith("index", address(0, 0, 5))));
    EXPECT_TRUE(log.contains("ERROR|sigpath|invalid effect pointer (fx)."));
}

TEST_F(ChainQueries, DumpIsTheSavedPresetsChain)
{
    Json::Value saved;
    // The saved form of the whole preset is the reference; the dump must hold its "sigPath" and no
    // other member.
    model.serializeCachedPreset(saved);
    const Json::Value dump = run(dumpCurrentSigPath);
    EXPECT_EQ(dump.getMemberNames(), std::vector<std::string>{"sigPath"});
    EXPECT_EQ(dump["sigPath"], saved["sigPath"]);
}

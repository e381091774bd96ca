/*
 * Runs the edit commands through the rig's history on a real chain, then checks the chain's names,
 * the undo and redo counts and what the editor was told. Fixture tests start from a freshly loaded
 * preset of three effects, amp, spring tank and cabinet, at 120 bpm, and the addresses in them
 * count from that order. A command goes from run through the history to the model, and names reads
 * the outcome back from the grapher. A test that loads another chain does so before its first
 * command, so that undo has the right state to return to.
 */
#include "CommandRig.h"

#include "support/LogCapture.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"

#include "core/JsonFile.h"

#include <gtest/gtest.h>

#include <set>

using commandrig::address;
using commandrig::CommandRig;
using qv::FxIndex;

namespace {

// Inherits the rig so that a test calls run, names and history as its own members. Each test gets
// a new object, so counts start at zero for undo and redo.
class Commands : public ::testing::Test, protected CommandRig {
protected:
    void SetUp() override { load(preset("Chain", 120.0f)); }
    // The address goes under a key of the caller's choice because a move names its source
    // fromIndex where the switches use index. A move still needs its toIndex added afterwards.
    static Json::Value action(const std::string& kind, const std::string& key, const Json::Value& at)
    {
        Json::Value a;
        a["action"] = kind;
        a[key] = at;
        return a;
    }
    // The address must hold an effect: the result of fxAt is used without a check.
    bool on(const FxIndex& at) { return fxAt(at)->IsActive(); }
};

// The fixture amp preset's names: amp, spring tank, cabinet.
const std::string kAmp = productfixture::kClassicAmp;
const std::string kSpring = "Amp.SpringReverbTank";
const std::string kCab = "DorvelCab";

} // namespace

TEST(FxIndexKey, GroupMustBeAWholeIntAndTheRestConvertOrReadZero)
{
    // A group that is no whole int reads as 0 but leaves the other members alone, so 1.5 with
    // index 1 gives {0, 0, 1}. 2.0 counts as whole, while 4294967296 is 2^32 and does not fit an
    // int.
    const struct {
        const char* json;
        FxIndex expected;
    } rows[] = {
        {R"({})", {0, 0, 0}},
        {R"({"at": {"group": 2, "channel": 1, "index": 3}})", {2, 1, 3}},
        {R"({"at": {"group": 2.0, "channel": 1.0, "index": 4}})", {2, 1, 4}},
        {R"({"at": {"group": 1.5, "index": 1}})", {0, 0, 1}},
        {R"({"at": {"group": "2", "index": 1}})", {0, 0, 1}},
        {R"({"at": {"group": 4294967296, "index": 1}})", {0, 0, 1}},
        {R"({"at": {"group": null, "channel": null}})", {0, 0, 0}},
        // Members of the wrong kind read like missing ones.
        {R"({"at": {"group": 1, "channel": "1", "index": [2]}})", {1, 0, 0}},
        {R"({"at": {"group": 1, "channel": {}, "index": 4294967296}})", {1, 0, 0}},
        {R"({"at": 5})", {0, 0, 0}},
        {R"({"at": "x"})", {0, 0, 0}},
    };
    for (const auto& row : rows) {
        Json::Value args;
        // Stops at a row that does not parse, because null arguments could pass for one of the
        // all-zero rows.
        ASSERT_TRUE(json::parseJsonText(row.json, args));
        EXPECT_EQ(getFxIndexWithKey(args, "at"), row.expected) << row.json;
    }
}

TEST_F(Commands, InsertReplaceAndRemoveEffects)
{
    Json::Value insert;
    insert["info"]["descriptor"] = "Amp.SpringReverbTank";
    // Inserting at the first index pushes the amp and all behind it one place back.
    insert["index"] = address(0, 0, 0);
    EXPECT_TRUE(run<InsertFxCommand>(insert).isNull());
    EXPECT_EQ(names(), (std::vector<std::string>{"0.0 " + kSpring, "0.0 " + kAmp, "0.0 " + kSpring, "0.0 " + kCab}));
    EXPECT_TRUE(on({0, 0, 0}));

    Json::Value replace;
    replace["info"]["descriptor"] = kCab;
    replace["index"] = address(0, 0, 0);
    EXPECT_EQ(run<ReplaceFxCommand>(replace), true);
    EXPECT_EQ(names().front(), "0.0 " + kCab);

    Json::Value remove;
    remove["index"] = address(0, 0, 0);
    run<RemoveFxCommand>(remove);
    EXPECT_EQ(names(), (std::vector<std::string>{"0.0 " + kAmp, "0.0 " + kSpring, "0.0 " + kCab}));
    // Insert, replace and remove make one step each.
    EXPECT_EQ(counts, std::make_pair(3, 0));

    // Undo rebuilds the chain from the documents.
    history.undo();
    // The first undo brings the removed cabinet back, this one the spring tank it had replaced, so
    // four effects stand again as after the insertion.
    history.undo();
    EXPECT_EQ(names().front(), "0.0 " + kSpring);
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(Commands, RepositionRunsEveryActionAndReportsPowerAutomation)
{
    // Ties host parameter 3 to the spring tank only. The amp has none, which is why switching both
    // off below reports a single change.
    ASSERT_TRUE(path.checkAndSetAutomation(3, {0, 0, 1}, 997));
    LogCapture log;
    Json::Value actions(Json::arrayValue);
    actions.append(action(RepositionItemCommand::kMoveFx(), "fromIndex", address(0, 0, 1)));
    actions[0]["toIndex"] = address(0, 0, 1); // the same place
    actions.append(action(RepositionItemCommand::kTurnOffFx(), "index", address(0, 0, 1)));
    // An unknown action must not end the run: the entry after it still switches the amp off.
    actions.append(action("SIG_PATH_ACTIONS/UNKNOWN", "index", address(0, 0, 0)));
    actions.append(action(RepositionItemCommand::kTurnOffFx(), "index", address(0, 0, 0))); // no slot
    run<RepositionItemCommand>(actions);
    EXPECT_TRUE(log.contains("DEBUG|sigpath|The to fx index is indentical to from"));
    EXPECT_FALSE(on({0, 0, 1}));
    EXPECT_FALSE(on({0, 0, 0}));
    EXPECT_EQ(host.params, (std::vector<std::pair<int, float>>{{3, 0.0f}}));

    // As an object the actions run in key order; a move lands after the removal.
    Json::Value keyed;
    // The members are added as b, then a, to show that key order counts. Were the move first, the
    // amp and not the spring tank would be at index 1 when the switch runs, and parameter 3 would
    // not be reported.
    keyed["b"] = action(RepositionItemCommand::kMoveFx(), "fromIndex", address(0, 0, 0));
    keyed["b"]["toIndex"] = address(0, 0, 1);
    keyed["a"] = action(RepositionItemCommand::kTurnOnFx(), "index", address(0, 0, 1));
    run<RepositionItemCommand>(keyed);
    EXPECT_EQ(host.params.back(), std::make_pair(3, 1.0f));
    EXPECT_EQ(names(), (std::vector<std::string>{"0.0 " + kSpring, "0.0 " + kAmp, "0.0 " + kCab}));

    // Arguments of no list kind: only the tidying runs.
    run<RepositionItemCommand>(Json::Value("move"));
    EXPECT_EQ(names().size(), 3u);
}

TEST_F(Commands, DualPathWithTheCabinetBeforeTheAmp)
{
    Json::Value chain = preset("Split", 120.0f);
    Json::Value reordered(Json::arrayValue);
    reordered.append(chain["sigPath"][2]); // cabinet
    reordered.append(chain["sigPath"][1]); // spring tank, between the two
    reordered.append(chain["sigPath"][0]); // amp
    Json::Value tail = chain["sigPath"][1];
    // The extra spring tank gets its own id and lies behind the amp, outside the stretch to be
    // split.
    tail["id"] = "tail";
    reordered.append(tail);
    chain["sigPath"] = reordered;
    load(chain);

    run<ToggleDualPathCommand>(Json::Value(Json::objectValue));
    const std::vector<std::string> split = names();
    // Cabinet to amp becomes path 0 of group 1, with the spring tank between them. Path 1 gets
    // copies of just the cabinet and the amp, and the tail goes behind the mixer.
    EXPECT_EQ(split, (std::vector<std::string>{"0.0 Splitter", "1.0 " + kCab, "1.0 " + kSpring, "1.0 " + kAmp, "1.1 " + kCab,
                                               "1.1 " + kAmp, "2.0 Mixer", "2.0 " + kSpring}));
    auto* mixer = dynamic_cast<qv::Mixer*>(path.getFxFromSigPath({2, 0, 0}));
    ASSERT_NE(mixer, nullptr);
    const float expected[] = {0.76f, 0.5f, 0.76f, 0.5f};
    // Parameters count from 1 and the array from 0.
    for (int p = 1; p <= 4; ++p)
        EXPECT_FLOAT_EQ(mixer->mixFx()->getParameter(p), expected[p - 1]) << p;

    // The copies have ids of their own.
    std::set<std::string> ids;
    for (const FxIndex& at : {FxIndex{1, 0, 0}, FxIndex{1, 0, 2}, FxIndex{1, 1, 0}, FxIndex{1, 1, 1}})
        ids.insert(dynamic_cast<CFxMidiDeco*>(path.getFxFromSigPath(at))->uniqueId());
    // One id for the two originals and one for each of the two copies make three.
    EXPECT_EQ(ids.size(), 3u); // the original amp and cabinet share theirs

    // Off again, keeping path 1; the document round trip keeps the split.
    history.undo();
    EXPECT_EQ(names().size(), 4u);
    history.redo();
    EXPECT_EQ(names(), split);
    Json::Value keep;
    // Path 1 never had the spring tank from between the two, so the one in the result is the tail.
    keep["selected_path"] = 1;
    run<ToggleDualPathCommand>(keep);
    EXPECT_EQ(names(), (std::vector<std::string>{"0.0 " + kCab, "0.0 " + kAmp, "0.0 " + kSpring}));
}

TEST_F(Commands, DualPathNeedsAnAmpAndACabinet)
{
    Json::Value chain = preset("NoCab", 120.0f);
    // Takes out the cabinet, the third of the three effects.
    chain["sigPath"].removeIndex(2, nullptr);
    load(chain);
    const std::vector<std::string> before = names();
    run<ToggleDualPathCommand>(Json::Value());
    EXPECT_EQ(names(), before);
}

TEST_F(Commands, GeneratedPresetResolvesThePromiseAndOnlyALoadedOneIsAStep)
{
    Json::Value args;
    // The command takes the preset as text, not as a JSON object.
    args["presetData"] = qv::compactJsonLine(preset("Generated", 99.0f));
    args["promiseId"] = "p1";
    run<ReplaceAIPresetDataCommand>(args);
    EXPECT_FLOAT_EQ(model.getBpm(), 99.0f);
    EXPECT_EQ(counts, std::make_pair(1, 0));
    history.undo();
    EXPECT_FLOAT_EQ(model.getBpm(), 120.0f);

    // A text that is no preset changes nothing and keeps what can be redone.
    args["presetData"] = "{ broken";
    args["promiseId"] = "p2";
    run<ReplaceAIPresetDataCommand>(args);
    EXPECT_EQ(counts, std::make_pair(0, 1));
    // The failed load resolves its promise too, with a false result. Without two entries the
    // indexing below would run past the end.
    ASSERT_EQ(host.promises.size(), 2u);
    EXPECT_EQ(host.promises[0].first, "p1");
    EXPECT_EQ(host.promises[0].second["result"], true);
    EXPECT_EQ(host.promises[1].first, "p2");
    EXPECT_EQ(host.promises[1].second["result"], false);

    // Redo brings the tempo back with the chain.
    history.redo();
    EXPECT_FLOAT_EQ(model.getBpm(), 99.0f);
    EXPECT_EQ(counts, std::make_pair(1, 0));
}

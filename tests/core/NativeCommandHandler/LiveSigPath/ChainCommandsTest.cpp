/*
 * Checks undo, redo, the recording switch and the start of a new chain on a freshly loaded
 * three-block preset. The tests send commands through the rig's run and then look at the state
 * they share: the block names, the history and the last pair of counts announced, undo steps first
 * and redo steps second.
 */
#include "SigPathRig.h"

#include "support/LogCapture.h"

#include "core/NativeCommandHandler/LiveSigPath/ChainCommands.h"

#include <gtest/gtest.h>

using commandrig::address;
using namespace qv::livesigpath;

namespace {

class Chain : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override { load(preset("Chain", 120.0f)); }
    // Puts one more block at the head of the chain, which makes one undo step while recording is
    // on.
    void insertSpring() { run(runEdit<InsertFxCommand>, argsWith("index", address(0, 0, 0), spring)); }
    Json::Value spring = argsWith("info", argsWith("descriptor", "Amp.SpringReverbTank"));
};

} // namespace

TEST_F(Chain, UndoAndRedoAnswerTrueAlsoWithNothingToStep)
{
    // No history has -1 steps, so a pair that still reads -1, -1 shows that no event came.
    counts = {-1, -1};
    EXPECT_EQ(run(undo), true);
    EXPECT_EQ(run(redo), true);
    EXPECT_EQ(counts, std::make_pair(-1, -1)) << "no step, no count event";

    insertSpring();
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(run(undo), true);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(counts, std::make_pair(0, 1));
    EXPECT_EQ(run(redo), true);
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(counts, std::make_pair(1, 0));
}

TEST_F(Chain, RecordingCanBeSwitchedOff)
{
    EXPECT_EQ(run(enableAutoTakeUndoRedoSnapshot, argsWith("enable", false)), true);
    insertSpring();
    EXPECT_EQ(history.undoCount(), 0);
    run(enableAutoTakeUndoRedoSnapshot, argsWith("enable", "yes")); // no boolean: off
    insertSpring();
    EXPECT_EQ(history.undoCount(), 0);
    run(enableAutoTakeUndoRedoSnapshot, argsWith("enable", true));
    insertSpring();
    // The two inserts made while recording was off are not added later; only the third one counts.
    EXPECT_EQ(history.undoCount(), 1);
}

TEST_F(Chain, ANewChainStartsFromTheFactoryDefaultWithAnEmptyHistory)
{
    LogCapture log;
    insertSpring();
    Json::Value missing;
    missing["success"] = false;
    missing["error"] = "MISSING_DEFAULT_PRESET";
    // No default preset is installed yet, and the failed command must leave both the inserted
    // block and its undo step in place.
    EXPECT_EQ(run(switchToNewSigPath), missing);
    EXPECT_TRUE(log.contains("ERROR|sigpath|Failed to load bundle default preset."));
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(names().size(), 4u);

    installBundleDefault();
    library.current = "some preset";
    EXPECT_EQ(run(switchToNewSigPath), argsWith("success", true));
    EXPECT_EQ(counts, std::make_pair(0, 0));
    EXPECT_EQ(library.current, "");
    EXPECT_EQ(names().size(), 3u);
    // SetUp loaded 120, so 100 can only come from the default preset.
    EXPECT_FLOAT_EQ(model.getBpm(), 100.0f);
    EXPECT_EQ(run(undo), true);
    EXPECT_EQ(names().size(), 3u) << "nothing left to undo";
}

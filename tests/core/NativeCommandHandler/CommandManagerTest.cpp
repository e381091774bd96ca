#include "core/NativeCommandHandler/CommandManager/CommandManager.h"

#include "core/QvModel/LiveSigPathModel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A context with no request behind it: these steps read and write nothing.
NativeContext noRequest()
{
    static const std::string name;
    static const Json::Value args;
    static Json::Value result;
    return {nullptr, nullptr, nullptr, name, args, result};
}

// The chain is one number; each command adds its step to it.
struct History {
    History()
        : manager([this](int undo, int redo) { counts.emplace_back(undo, redo); },
                  [this] {
                      ++snapshots;
                      return Json::Value(state);
                  },
                  [this](const Json::Value& doc) { state = doc.asInt(); })
    {
        model.init();
    }
    void edit(int step) { manager.executeCmd(std::make_shared<Step>(this, step)); }

    class Step : public BaseCommand {
    public:
        Step(History* history, int step) : BaseCommand(&history->model, noRequest()), m_history(history), m_step(step) {}
        void executeNativeCmd() override { m_history->state += m_step; }
        void postExecute() override { m_snapshot = m_history->state; }

    private:
        History* m_history;
        int m_step;
    };

    LiveSigPathModel model;
    int state = 0;
    int snapshots = 0;
    std::vector<std::pair<int, int>> counts;
    CommandManager manager;
};

using Counts = std::pair<int, int>;

} // namespace

TEST(CommandManager, ElevenEditsKeepTheLastTen)
{
    History h;
    for (int i = 1; i <= 11; ++i)
        h.edit(i == 1 ? 1 : 100);
    EXPECT_EQ(h.counts.back(), Counts(10, 0));
    EXPECT_EQ(h.snapshots, 1); // the base, once
    for (int i = 0; i < 10; ++i)
        h.manager.undo();
    EXPECT_EQ(h.state, 1); // after the first edit, which cannot be undone
    EXPECT_EQ(h.counts.back(), Counts(0, 10));
    const size_t reports = h.counts.size();
    h.manager.undo();
    EXPECT_EQ(h.state, 1);
    EXPECT_EQ(h.counts.size(), reports); // nothing to undo: no report
}

TEST(CommandManager, UndoRedoAndANewEditDropTheRedoableSteps)
{
    History h;
    h.state = 5;
    h.edit(1);
    h.manager.undo();
    EXPECT_EQ(h.state, 5); // the base taken just before the first edit
    h.manager.redo();
    h.edit(10);
    h.edit(100);
    h.manager.undo();
    h.manager.undo();
    h.manager.redo();
    h.manager.redo();
    EXPECT_EQ(h.state, 116);
    h.manager.undo();
    h.edit(1000);
    EXPECT_EQ(h.counts.back(), Counts(3, 0));
    h.manager.redo();
    EXPECT_EQ(h.state, 1016);
}

TEST(CommandManager, ResetAndHistoryOff)
{
    History h;
    h.edit(1);
    h.edit(2);
    h.manager.reset();
    EXPECT_EQ(h.counts.back(), Counts(0, 0));
    h.edit(4);
    EXPECT_EQ(h.snapshots, 2); // a fresh base after the reset
    h.manager.undo();
    EXPECT_EQ(h.state, 3);

    h.manager.redo();
    h.manager.setEnabled(false);
    const size_t reports = h.counts.size();
    h.edit(8);
    EXPECT_EQ(h.state, 15);
    EXPECT_EQ(h.counts.size(), reports);
    h.manager.setEnabled(true);
    h.manager.undo(); // back to a stored state: the edit made while off is lost
    EXPECT_EQ(h.state, 3);
    h.manager.redo();
    EXPECT_EQ(h.state, 7);
}

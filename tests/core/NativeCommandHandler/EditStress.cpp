// Chain edits, undo and redo, scene switches and state save and restore from
// three threads at once, checked against a single-threaded replay of the
// same operations in the order they ran.
#include "CommandRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using commandrig::address;
using commandrig::CommandRig;

namespace {

enum Op { insertFx, removeFx, turnOff, turnOn, moveFx, undo, redo, sceneToggle, sceneLoad, stateRoundTrip, opCount };

void apply(CommandRig& rig, int op)
{
    Json::Value args;
    switch (op) {
    case insertFx:
        if (rig.names().size() >= 8)
            return;
        args["info"]["descriptor"] = "Amp.SpringReverbTank";
        args["index"] = address(0, 0, 1);
        rig.run<InsertFxCommand>(args);
        break;
    case removeFx:
        if (rig.names().size() <= 3)
            return;
        args["index"] = address(0, 0, 1);
        rig.run<RemoveFxCommand>(args);
        break;
    case turnOff:
    case turnOn:
        args[0]["action"] = op == turnOn ? RepositionItemCommand::kTurnOnFx() : RepositionItemCommand::kTurnOffFx();
        args[0]["index"] = address(0, 0, 1);
        rig.run<RepositionItemCommand>(args);
        break;
    case moveFx:
        args[0]["action"] = RepositionItemCommand::kMoveFx();
        args[0]["fromIndex"] = address(0, 0, 1);
        args[0]["toIndex"] = address(0, 0, 2);
        rig.run<RepositionItemCommand>(args);
        break;
    case undo:
        rig.history.undo();
        break;
    case redo:
        rig.history.redo();
        break;
    case sceneToggle:
        rig.model.ExpandSceneSlot();
        rig.model.ToggleFxForScene(0, {0, 0, 1}, false);
        break;
    case sceneLoad:
        rig.model.LoadScene(0);
        break;
    case stateRoundTrip:
        rig.model.deserializeJson(rig.model.serializeToJson());
        break;
    }
}

// The document without the ids that every run draws afresh.
Json::Value withoutIds(Json::Value value)
{
    if (value.isObject()) {
        value.removeMember("id");
        value.removeMember("uniqueid");
        for (const std::string& key : value.getMemberNames())
            value[key] = withoutIds(value[key]);
    } else if (value.isArray()) {
        for (Json::Value& element : value)
            element = withoutIds(element);
    }
    return value;
}

} // namespace

TEST(EditStress, ConcurrentEditsMatchASerialReplay)
{
    const Json::Value start = modelrig::ModelRig::preset("Stress", 120.0f);
    std::vector<int> ran;
    Json::Value concurrent;
    {
        CommandRig rig;
        rig.load(start);
        std::atomic<bool> stop{false};
        const auto worker = [&](unsigned seed) {
            std::minstd_rand random(seed);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // A loaded machine slows every edit down: each worker still makes
            // its minimum, so the interleaving is never too short to tell.
            constexpr int minimumEdits = 12;
            for (int n = 0; n < minimumEdits || (n < 400 && std::chrono::steady_clock::now() < end); ++n) {
                const int op = static_cast<int>(random() % opCount);
                std::lock_guard edit(rig.model.editMutex());
                ran.push_back(op);
                apply(rig, op);
            }
        };
        // The page reading the chain meanwhile.
        std::thread reader([&] {
            while (!stop.load()) {
                rig.model.serializeLiveSigPathToJson();
                rig.model.serializeToJson();
            }
        });
        std::thread a(worker, 1u), b(worker, 2u);
        a.join();
        b.join();
        stop.store(true);
        reader.join();
        concurrent = rig.model.takeSnapshot();
    }
    ASSERT_GT(ran.size(), 20u);

    CommandRig replay;
    replay.load(start);
    for (int op : ran)
        apply(replay, op);
    EXPECT_EQ(withoutIds(replay.model.takeSnapshot()), withoutIds(concurrent));
}

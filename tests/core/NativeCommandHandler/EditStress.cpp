// Chain edits, undo and redo, parameter changes, scene edits and switches
// and state save and restore from three threads at once while a fourth
// renders audio through the chain, checked against a single-threaded replay
// of the same operations in the order they ran.
#include "CommandRig.h"

#include "core/NativeCommandHandler/LiveSigPath/BlockCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/SceneCommands.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using commandrig::address;
using commandrig::CommandRig;

namespace {

// Workers draw a number below opCount, so a new operation goes before opCount and needs its case
// in apply, or drawing it does nothing.
enum Op {
    insertFx,
    removeFx,
    turnOff,
    turnOn,
    moveFx,
    undo,
    redo,
    sceneToggle,
    sceneLoad,
    stateRoundTrip,
    setParameter,
    sceneParameter,
    sceneReset,
    opCount
};

// A page command of the family on the rig's chain.
void command(CommandRig& rig, qv::livesigpath::SigPathCommand run, const Json::Value& args)
{
    static const std::string name;
    Json::Value reply;
    NativeContext ctx{nullptr, &rig.host, nullptr, name, args, reply};
    run(qv::livesigpath::SigPathTarget{rig.model, rig.path, rig.history}, ctx);
}

// Carries out one operation with fixed arguments, so its number and the chain's state are all a
// replay needs. An argument taken from the clock or a random source would make the replay differ.
// While other threads run, the caller holds the edit mutex.
void apply(CommandRig& rig, int op)
{
    Json::Value args;
    switch (op) {
    case insertFx:
        // Keeps a long run from growing the chain without end: at seven effects one more goes in,
        // at eight none.
        if (rig.names().size() >= 8)
            return;
        args["info"]["descriptor"] = "Amp.SpringReverbTank";
        args["index"] = address(0, 0, 1);
        rig.run<InsertFxCommand>(args);
        break;
    case removeFx:
        // Three must remain, because moveFx uses indexes 1 and 2.
        if (rig.names().size() <= 3)
            return;
        args["index"] = address(0, 0, 1);
        rig.run<RemoveFxCommand>(args);
        break;
    case turnOff:
    case turnOn:
        // The index turns the null value into an array, giving a list of one action.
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
        // Save and restore form one step, with no other worker's edit between them.
        rig.model.deserializeJson(rig.model.serializeToJson());
        break;
    case setParameter:
        args["index"] = address(0, 0, 1);
        args["id"] = "1";
        args["value"] = 0.3;
        command(rig, qv::livesigpath::setFxParameter, args);
        break;
    case sceneParameter:
        args["slotIndex"] = 1;
        args["fxIndex"] = address(0, 0, 1);
        args["id"] = 2;
        args["value"] = 0.6;
        command(rig, qv::livesigpath::setFxParameterForScene, args);
        command(rig, qv::livesigpath::loadScene, args);
        break;
    case sceneReset:
        args["fxIndex"] = address(0, 0, 1);
        command(rig, qv::livesigpath::resetFxParameterForScene, args);
        break;
    }
}

// The document without the ids that every run draws afresh.
Json::Value withoutIds(Json::Value value)
{
    // Works on its own copy and goes down through objects and arrays, so the ids vanish at every
    // depth.
    if (value.isObject()) {
        value.removeMember("id");
        value.removeMember("uniqueid");
        // The names are listed after the removal, so the assignment cannot bring an id back.
        for (const std::string& key : value.getMemberNames())
            value[key] = withoutIds(value[key]);
    } else if (value.isArray()) {
        for (Json::Value& element : value)
            element = withoutIds(element);
    }
    return value;
}

// Both the announced maximum block size and the length of the buffers, so a rendered block never
// exceeds what was prepared.
constexpr int kBlock = 128;

} // namespace

TEST(EditStress, ConcurrentEditsMatchASerialReplay)
{
    const Json::Value start = modelrig::ModelRig::preset("Stress", 120.0f);
    std::vector<int> ran;
    Json::Value concurrent;
    {
        // The scope ends this rig before the replay builds its own.
        CommandRig rig;
        rig.load(start);
        std::atomic<bool> stop{false};
        // A fixed seed repeats a worker's draws but not how the two interleave, which is why the
        // order is recorded.
        const auto worker = [&](unsigned seed) {
            std::minstd_rand random(seed);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // A loaded machine slows every edit down: each worker still makes
            // its minimum, so the interleaving is never too short to tell.
            constexpr int minimumEdits = 12;
            for (int n = 0; n < minimumEdits || (n < 400 && std::chrono::steady_clock::now() < end); ++n) {
                const int op = static_cast<int>(random() % opCount);
                // One lock covers recording and applying. Apart, ran could list two edits in the
                // wrong order, and two threads could append to it at once.
                std::lock_guard edit(rig.model.editMutex());
                ran.push_back(op);
                apply(rig, op);
            }
        };
        // Prepared as a host prepares, before anything plays.
        qv::audioprocessor::SystemParam settings;
        settings.sampleRate = 48000;
        settings.maxBlockSize = kBlock;
        rig.path.onSystemParamChanged(settings);
        rig.path.Activate();
        // The page reading the chain meanwhile.
        std::thread reader([&] {
            // Takes no lock of its own and drops the results: only the reading alongside the edits
            // matters.
            while (!stop.load()) {
                rig.model.serializeLiveSigPathToJson();
                rig.model.serializeToJson();
            }
        });
        // The host's audio thread playing the chain meanwhile.
        std::atomic<int> rendered{0};
        std::thread audio([&] {
            std::array<AutoBuffer, 2> in, out;
            for (int c = 0; c < 2; ++c) {
                in[c].resizeTo(kBlock);
                out[c].resizeTo(kBlock);
                for (int i = 0; i < kBlock; ++i)
                    in[c].data[i] = 0.25f * static_cast<float>(std::sin(0.05 * i));
            }
            while (!stop.load()) {
                qv::audioprocessor::ProcessParam p{2, 2, in.data(), out.data(), nullptr};
                // Counts just the blocks that Process accepted, so the check for more than zero
                // shows that audio really ran.
                if (rig.path.Process(&p))
                    ++rendered;
            }
        });
        std::thread a(worker, 1u), b(worker, 2u);
        // The workers end first and stop is set after them, so reading and playing last as long as
        // the edits. The snapshot waits until all four threads have joined.
        a.join();
        b.join();
        stop.store(true);
        reader.join();
        audio.join();
        EXPECT_GT(rendered.load(), 0);
        concurrent = rig.model.takeSnapshot();
    }
    // Two workers with at least 12 edits each give 24 or more.
    ASSERT_GT(ran.size(), 20u);

    CommandRig replay;
    replay.load(start);
    for (int op : ran)
        apply(replay, op);
    // Equal documents mean that the concurrent run came to the same state as its edits made one by
    // one in the recorded order.
    EXPECT_EQ(withoutIds(replay.model.takeSnapshot()), withoutIds(concurrent));
}

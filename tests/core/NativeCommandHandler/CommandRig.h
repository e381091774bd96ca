#pragma once

// Commands over the model rig: a request's context with its own arguments
// and reply, an editor that records what the commands call back, and the
// history wired as the processor wires it.
#include "ModelRig.h"
#include "support/RecordingCommandEditor.h"

#include "core/NativeCommandHandler/CommandManager/CommandManager.h"
#include "core/NativeCommandHandler/CommandManager/EditCommands.h"
#include "core/QvModel/PresetText.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace commandrig {

class CommandRig : public modelrig::ModelRig {
public:
    CommandRig()
        : history([this](int undo, int redo) { counts = {undo, redo}; }, [this] { return model.takeSnapshot(); },
                  [this](const Json::Value& doc) { model.restoreSnapshot(doc); }, &model.editMutex())
    {
    }

    // Runs a command of kind C with the arguments through the history; the
    // reply it wrote.
    template <class C>
    Json::Value run(const Json::Value& args)
    {
        static const std::string name;
        Json::Value reply;
        history.executeCmd(std::make_shared<C>(&model, NativeContext{nullptr, &host, nullptr, name, args, reply}));
        return reply;
    }
    void load(const Json::Value& preset) { model.loadPresetFromString(qv::compactJsonLine(preset)); }
    // The chain by grapher group and path: "<group>.<path> <name>".
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        const qv::SigpathGroupGrapher& grapher = *path.grapher();
        for (int g = 0; g < grapher.GetGroupSize(); ++g) {
            const qv::SigpathGroup* group = grapher.GetGroup(g);
            for (int c = 0; c < group->ChannelCount(); ++c)
                for (int i = 0; i < group->SizeOfChannel(c); ++i) {
                    const qv::audioprocessor::AudioProcessor* p = group->GetProcessor(c, i);
                    out.push_back(std::to_string(g) + "." + std::to_string(c) + " " + (p != nullptr ? p->name() : "-"));
                }
        }
        return out;
    }

    RecordingCommandEditor host;
    std::pair<int, int> counts{0, 0};
    CommandManager history;
};

inline Json::Value address(int group, int channel, int index)
{
    Json::Value a;
    a["group"] = group;
    a["channel"] = channel;
    a["index"] = index;
    return a;
}

} // namespace commandrig

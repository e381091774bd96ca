#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"

#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

BaseCommand::BaseCommand(LiveSigPathModel* model, NativeContext context)
    : m_model(model), m_sigPath(model->m_liveSigPath), m_context(std::move(context))
{
}

BaseCommand::~BaseCommand() = default;

void BaseCommand::postExecute()
{
    m_snapshot = m_model->takeSnapshot();
}

const Json::Value& BaseCommand::arguments() const
{
    return m_context.args;
}

void BaseCommand::reply(const Json::Value& value)
{
    m_context.result = value;
}

qv::FxIndex getFxIndexWithKey(const Json::Value& args, const std::string& key)
{
    if (!args.isObject() || !args.isMember(key))
        return {};
    const Json::Value& v = args[key];
    qv::FxIndex index;
    // isInt: an integer in range, or a real with no fraction in range.
    index.group = v["group"].isInt() ? v["group"].asInt() : 0;
    index.channel = v["channel"].asInt();
    index.index = v["index"].asInt();
    return index;
}

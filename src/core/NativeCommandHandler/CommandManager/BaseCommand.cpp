/*
 * Holds what the chain edits share: the request's context, the live signal path taken from the
 * model at construction, and the snapshot taken after the edit. It also reads effect addresses out
 * of the arguments.
 */
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"

#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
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
    using qv::native_command_handler::intArgument;
    if (!args.isObject() || !args.isMember(key))
        return {};
    const Json::Value& v = args[key];
    qv::FxIndex index;
    // A group must be a whole number (an integer, or a real without a
    // fraction) within the int range.
    index.group = v.isObject() && v["group"].isInt() ? v["group"].asInt() : 0;
    // Fractions are treated differently from the group's: for 2.5 the group reads 0, while channel
    // and index read 2. A v that is no object gives 0 for all three.
    index.channel = intArgument(v, "channel");
    index.index = intArgument(v, "index");
    return index;
}

/*
 * Turns the group list into JSON by walking groups, then channels, then processors, and asks the
 * delegate for the content of each entry.
 */
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroupGrapherSerializer.h"

namespace qv {

Json::Value SigpathGroupGrapherSerializer::Serialize(const SigpathGroupGrapher& grapher) const
{
    Json::Value groups;
    for (const auto& group : grapher.GetGroupList())
        groups.append(group ? Serialize(*group) : Json::Value());
    return groups;
}

Json::Value SigpathGroupGrapherSerializer::Serialize(const SigpathGroup& group) const
{
    Json::Value object(Json::objectValue);
    if (group.Type() == SigpathGroup::kDual) {
        object["purpose"] = "dual";
        Json::Value paths(Json::arrayValue);
        paths.append(serializeChannel(group, 0));
        paths.append(serializeChannel(group, 1));
        object["Fxs"] = paths;
    } else {
        // The page knows only single and dual groups: the mixer's group and
        // the middle effects are single ones.
        object["purpose"] = "single";
        object["Fxs"] = serializeChannel(group, 0);
    }
    return object;
}

Json::Value SigpathGroupGrapherSerializer::serializeChannel(const SigpathGroup& group, int channel) const
{
    // Typed as an array from the start, so an empty channel gives [] and not null. Skipped
    // processors leave no gap, so an entry can stand earlier here than its index in the group.
    Json::Value entries(Json::arrayValue);
    const int n = group.SizeOfChannel(channel);
    for (int j = 0; j < n; ++j) {
        const audioprocessor::AudioProcessor* processor = group.GetProcessor(channel, j);
        if (processor == nullptr)
            continue;
        Json::Value entry = m_delegate.Serialize(*processor);
        if (!entry.isNull())
            entries.append(entry);
    }
    return entries;
}

} // namespace qv

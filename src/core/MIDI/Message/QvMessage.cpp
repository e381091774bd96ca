/*
 * Builds the messages for the page and writes a control message's payload as a script object
 * literal, with the parameter as JSON text inside it.
 */
#include "core/MIDI/Message/QvMessage.h"

#include <json/writer.h>

ControlMessage::ControlMessage(std::string behaviour, Json::Value param)
    : QvMessage(kControl), m_behaviour(std::move(behaviour)), m_param(std::move(param))
{
}

std::string ControlMessage::getData() const
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return "{ behavior: '" + m_behaviour + "', param: " + writer.write(m_param) + " }";
}

std::shared_ptr<QvMessage> QvMessageFactory::createMessage(const std::string& behaviourName, const Json::Value& param)
{
    // A search limited to position 0 matches only a prefix. "switch.ch2" becomes a channel
    // selection, and its param is dropped.
    if (behaviourName.rfind("switch.ch", 0) == 0)
        return std::make_shared<ChannelSelectMessage>(behaviourName);
    if (!behaviourName.empty())
        return std::make_shared<ControlMessage>(behaviourName, param);
    return std::make_shared<EmptyMessage>();
}

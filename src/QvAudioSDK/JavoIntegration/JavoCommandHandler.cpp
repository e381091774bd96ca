/*
 * Translates between named controller values and sysex packets. Outgoing calls build a packet with
 * the next sequence number and pass it to the QvSysexHandler; incoming packets come back through
 * HandleCommandMessage, which looks up the category name and calls the command listener under its
 * mutex.
 */
#include "QvAudioSDK/JavoIntegration/JavoCommandHandler.h"

#include <algorithm>

using qvsysex::MessagePacket;

JavoCommandHandler::JavoCommandHandler(QvSysexHandler::Clock clock) : m_impl(std::make_unique<Impl>(std::move(clock)))
{
}

JavoCommandHandler::~JavoCommandHandler() = default;

JavoCommandHandler::Impl::Impl(QvSysexHandler::Clock clock)
    : m_sysexHandler(std::make_unique<QvSysexHandler>(std::move(clock)))
{
    m_sysexHandler->addPacketListener(this);
}

JavoCommandHandler::Impl::~Impl()
{
    // Members are destroyed in reverse order of declaration, so without this reset the listener
    // mutex would go while a delivery could still lock it.
    m_sysexHandler.reset();
}

void JavoCommandHandler::Impl::RequestDeviceValue(qvsysex::CommandCategory category)
{
    m_sysexHandler->SendMessage(qvsysex::makeRequest(category, qvsysex::takeSequence()), {});
}

void JavoCommandHandler::Impl::SetDeviceValue(qvsysex::CommandCategory category, int value)
{
    const auto byte = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
    m_sysexHandler->SendMessage(qvsysex::makeSet(category, byte, qvsysex::takeSequence()), {});
}

void JavoCommandHandler::Impl::HandleCommandMessage(const MessagePacket& packet)
{
    if (!qvsysex::isReport(packet))
        return;
    const std::uint8_t category = packet[MessagePacket::Category];
    if (const auto name = qvsysex::integerCategoryName(category); !name.empty()) {
        // The lock stays held during the call: a listener that calls setCommandListener from
        // inside it would lock the same mutex twice.
        std::lock_guard lock(m_listenerMutex);
        if (m_commandListener != nullptr)
            m_commandListener->onReceiveJavoCommand(std::string(name), static_cast<int>(packet[MessagePacket::Payload]));
        return;
    }
    // A category in neither name table is dropped here without a call to the listener.
    if (const auto name = qvsysex::textCategoryName(category); !name.empty()) {
        // The length byte comes from the device: never past the payload field.
        const std::size_t length = std::min<std::size_t>(packet[MessagePacket::Length], qvsysex::kPayloadSize);
        const auto* first = packet.bytes.data() + MessagePacket::Payload;
        // Copies exactly length bytes, with no terminator needed; a length of 0 gives an empty
        // text.
        const std::string text(first, first + length);
        std::lock_guard lock(m_listenerMutex);
        if (m_commandListener != nullptr)
            m_commandListener->onReceiveJavoCommand(std::string(name), text);
    }
}

void JavoCommandHandler::Impl::setCommandListener(JavoCommandListener* listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_commandListener = listener;
}

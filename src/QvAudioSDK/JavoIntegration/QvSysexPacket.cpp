/*
 * Builds, checks and classifies the fixed-size sysex packets exchanged with the controller. The
 * make functions start from emptyPacket, fill in their fields and compute the checksum last, since
 * a later change would invalidate it; readPacket applies the same sum to incoming bytes before the
 * classifiers and name lookups see them.
 */
#include "QvAudioSDK/JavoIntegration/QvSysexPacket.h"

#include <utility>

namespace qvsysex {
namespace {

// The position in this table is the category number on the wire, so inserting or reordering names
// changes what reports are called.
constexpr std::array<std::string_view, 7> k_cmdCategoryInt{
    "inputGain", "autoGain", "tone", "directMonitorState", "customKnob", "outputVolume", "brightness",
};
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 2> k_cmdCategoryStr{{
    {125, "serialNumber"},
    {126, "firmwareVersion"},
}};

// Leaves the checksum to the caller, who may still add a length and payload.
MessagePacket originated(CommandCategory category, std::uint8_t type, std::uint8_t sequence)
{
    MessagePacket packet = emptyPacket();
    packet[MessagePacket::Category] = static_cast<std::uint8_t>(category);
    packet[MessagePacket::Type] = type;
    packet[MessagePacket::Sequence] = sequence;
    return packet;
}

} // namespace

std::uint8_t checksum(const MessagePacket& packet)
{
    unsigned sum = 0;
    for (std::size_t i = MessagePacket::Identifier; i < MessagePacket::End; ++i)
        if (i != MessagePacket::Checksum)
            sum += packet.bytes[i];
    // Brings the total up to a multiple of 128. If the other bytes add up to 300, the result is
    // 84, and 300 + 84 = 384 = 3 * 128; a sum of 256 gives 0.
    return static_cast<std::uint8_t>((0u - sum) & 0x7Fu);
}

MessagePacket emptyPacket()
{
    MessagePacket packet;
    packet[MessagePacket::Start] = kStart;
    packet[MessagePacket::Identifier] = kIdentifier;
    packet[MessagePacket::End] = kEnd;
    return packet;
}

MessagePacket makeRequest(CommandCategory category, std::uint8_t sequence)
{
    // The automatic-gain value is asked for with the set type and no payload.
    const std::uint8_t type = category == CommandCategory::AutoGain ? kTypeSet : kTypeRequest;
    MessagePacket packet = originated(category, type, sequence);
    packet[MessagePacket::Checksum] = checksum(packet);
    return packet;
}

// Stores the value as given; JavoCommandHandler clamps it to 0..127 beforehand.
MessagePacket makeSet(CommandCategory category, std::uint8_t value, std::uint8_t sequence)
{
    MessagePacket packet = originated(category, kTypeSet, sequence);
    packet[MessagePacket::Length] = 1;
    packet[MessagePacket::Payload] = value;
    packet[MessagePacket::Checksum] = checksum(packet);
    return packet;
}

MessagePacket makeAcknowledgement(const MessagePacket& received)
{
    MessagePacket packet = emptyPacket();
    packet[MessagePacket::Category] = received[MessagePacket::Category];
    // Clears bit 5, then flips bits 5 and 6: bit 5 always ends up set and bit 6 inverted, so 0x41
    // becomes 0x21. Category and sequence are echoed, the payload is not.
    packet[MessagePacket::Type] = static_cast<std::uint8_t>((received[MessagePacket::Type] & 0xDF) ^ 0x60);
    packet[MessagePacket::Sequence] = received[MessagePacket::Sequence];
    packet[MessagePacket::Checksum] = checksum(packet);
    return packet;
}

std::optional<MessagePacket> readPacket(const std::uint8_t* data, std::size_t size)
{
    // The order of the tests matters: null and size are checked before the first byte is read, and
    // the full size before the end byte. Bytes beyond kPacketSize are ignored.
    if (data == nullptr || size == 0 || data[0] != kStart)
        return std::nullopt;
    if (size < kPacketSize || data[MessagePacket::End] != kEnd)
        return std::nullopt;
    if (data[MessagePacket::Identifier] != kIdentifier)
        return std::nullopt;
    MessagePacket packet;
    unsigned sum = 0;
    for (std::size_t i = 0; i < kPacketSize; ++i) {
        packet.bytes[i] = data[i];
        if (i >= MessagePacket::Identifier && i < MessagePacket::End)
            sum += data[i];
    }
    // The sum includes the checksum byte, so an intact packet leaves no remainder.
    if (sum % 128 != 0)
        return std::nullopt;
    return packet;
}

bool isReply(const MessagePacket& packet)
{
    return (packet[MessagePacket::Type] & kReplyBit) != 0;
}

bool isReport(const MessagePacket& packet)
{
    // Compares bits 4 to 6 alone; the low four bits and the top bit may hold anything.
    return (packet[MessagePacket::Type] & 0x70) == kTypeReport;
}

std::string_view integerCategoryName(std::uint8_t category)
{
    // Category 6 gives "brightness"; from 7 on the view is empty, which callers take as not an
    // integer category.
    return category < k_cmdCategoryInt.size() ? k_cmdCategoryInt[category] : std::string_view{};
}

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view textCategoryName(std::uint8_t category)
{
    for (const auto& [value, name] : k_cmdCategoryStr)
        if (value == category)
            return name;
    return {};
}

} // namespace qvsysex

#pragma once

// The controller's system-exclusive packet: always 24 bytes, every field one
// byte, guarded by a 7-bit checksum over bytes 1 to 22.
//
//   0 F0 | 1 identifier 0x15 | 2 category | 3 type | 4 checksum | 5 payload
//   length | 6 sequence | 7..22 payload (16 bytes) | 23 F7
//
// Types: 0x00 request, 0x10 set (and the automatic-gain request), 0x50 a
// report the device sends on its own; any type with bit 0x20 set is the
// device's reply to one of our packets; we acknowledge a device packet of
// type t with (t AND 0xDF) XOR 0x60 (0x30 for a report).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qvsysex {

inline constexpr std::size_t kPacketSize = 24;
inline constexpr std::size_t kPayloadSize = 16;
inline constexpr std::uint8_t kStart = 0xF0;
inline constexpr std::uint8_t kIdentifier = 0x15;
inline constexpr std::uint8_t kEnd = 0xF7;

inline constexpr std::uint8_t kTypeRequest = 0x00;
inline constexpr std::uint8_t kTypeSet = 0x10;
inline constexpr std::uint8_t kTypeReport = 0x50;
inline constexpr std::uint8_t kReplyBit = 0x20;

enum class CommandCategory : std::uint8_t {
    InputGain = 0,
    AutoGain = 1,
    Tone = 2,
    DirectMonitorState = 3,
    CustomKnob = 4, // reported by the device only
    OutputVolume = 5,
    Brightness = 6,
    SerialNumber = 125,
    FirmwareVersion = 126,
};

struct MessagePacket {
    enum Field : std::size_t { Start, Identifier, Category, Type, Checksum, Length, Sequence, Payload, End = 23 };

    std::array<std::uint8_t, kPacketSize> bytes{};

    std::uint8_t operator[](Field f) const { return bytes[f]; }
    std::uint8_t& operator[](Field f) { return bytes[f]; }
};

// (0 - sum of bytes 1, 2, 3, 5, 6 and 7..22) AND 0x7F: with it the sum of
// bytes 1 to 22 is a multiple of 128.
std::uint8_t checksum(const MessagePacket& packet);

// Start, identifier and end bytes set, every other byte 0.
MessagePacket emptyPacket();

// A packet we originate, checksum filled in.
MessagePacket makeRequest(CommandCategory category, std::uint8_t sequence);
MessagePacket makeSet(CommandCategory category, std::uint8_t value, std::uint8_t sequence);
// Our answer to a device packet: its category and sequence, the flipped type.
MessagePacket makeAcknowledgement(const MessagePacket& received);

// The received bytes as a packet when they pass the receive checks (start
// byte, at least 24 bytes with F7 at 23, identifier, checksum); bytes past
// the 24th are ignored.
std::optional<MessagePacket> readPacket(const std::uint8_t* data, std::size_t size);

bool isReply(const MessagePacket& packet);
bool isReport(const MessagePacket& packet);

// The value names towards the page: categories 0..6 carry integers,
// 125 and 126 texts. Empty for any other category.
std::string_view integerCategoryName(std::uint8_t category);
std::string_view textCategoryName(std::uint8_t category);

} // namespace qvsysex

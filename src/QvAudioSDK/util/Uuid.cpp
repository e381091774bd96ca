/*
 * Fills 16 bytes from the random source, four per draw with the lowest byte first, then prints
 * them as hexadecimal.
 */
#include "QvAudioSDK/util/Uuid.h"

#include <random>

namespace qv {

Uuid::Uuid()
{
    std::random_device source;
    for (size_t i = 0; i < m_bytes.size(); i += 4) {
        const unsigned int word = source();
        for (size_t b = 0; b < 4; ++b)
            m_bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    // Must follow the fill, which would overwrite these bits: 0xAB in byte 6 becomes 0x4B, and
    // 0xFF in byte 8 becomes 0xBF.
    m_bytes[6] = static_cast<std::uint8_t>((m_bytes[6] & 0x0F) | 0x40);
    m_bytes[8] = static_cast<std::uint8_t>((m_bytes[8] & 0x3F) | 0x80);
}

std::string Uuid::toString() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (std::uint8_t byte : m_bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

} // namespace qv

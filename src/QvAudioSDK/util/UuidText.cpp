/*
 * Reads loosely written text into 16 bytes, two digits at a time, and prints them in the fixed
 * dashed form.
 */
#include "QvAudioSDK/util/UuidText.h"

#include <array>
#include <cstdint>

namespace qv {

namespace {

// The digit value of a character, or -1 for one the reader skips.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string uuidFromText(std::string_view text)
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < bytes.size()) {
        std::uint32_t byte = 0;
        bool complete = true;
        for (int half = 0; half < 2 && complete; ++half) {
            byte <<= 4;
            int digit = -1;
            // Skips characters without a digit value; digit is still negative afterwards only when
            // the text has run out.
            while (at < text.size() && (digit = digitValue(text[at++])) < 0) {
            }
            if (digit < 0)
                complete = false;
            else
                byte |= static_cast<std::uint32_t>(digit);
        }
        // A byte with only one digit is not stored, so "abc" yields AB followed by zero bytes.
        if (!complete)
            break;
        bytes[count++] = static_cast<std::uint8_t>(byte);
    }

    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Positions count bytes here, so 4 means after eight digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

const std::string& nilUuid()
{
    static const std::string nil = uuidFromText("");
    return nil;
}

} // namespace qv

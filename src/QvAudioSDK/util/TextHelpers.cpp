/*
 * Converts text between UTF-8 and wide strings, formats new ids and parses JSON text. The two
 * converters that fill a caller's string do the work, and the overloads that return a string wrap
 * them. getUUID regroups the digits of a fresh Uuid, while readJsonString clears its result and
 * leaves the parsing to parseJsonText.
 */
#include "QvAudioSDK/util/TextHelpers.h"

#include "core/JsonFile.h"

#include "QvAudioSDK/util/Uuid.h"

#include <json/reader.h>
#include <json/value.h>

#include <cctype>
#include <cstdint>
#include <memory>

namespace qv {

constexpr wchar_t kReplacement = 0xFFFD;

void utf8toWStr(std::wstring& out, const std::string& in)
{
    out.clear();
    int pending = 0; // continuation bytes still expected
    std::uint32_t value = 0;
    for (const char ch : in) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte < 0x80) {
            // A plain character that cuts a sequence short gives two results: U+FFFD for the
            // unfinished sequence, then the character itself.
            if (pending > 0)
                out.push_back(kReplacement);
            pending = 0;
            out.push_back(static_cast<wchar_t>(byte));
        } else if (byte < 0xC0) {
            // A continuation byte with no lead byte before it is replaced on its own.
            if (pending == 0) {
                out.push_back(kReplacement);
                continue;
            }
            // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82
            // to 0x20AC, and it is stored when pending reaches 0.
            value = (value << 6) | (byte & 0x3Fu);
            if (--pending == 0)
                out.push_back(static_cast<wchar_t>(value));
        } else if (byte < 0xE0) {
            value = byte & 0x1Fu;
            pending = 1;
        } else if (byte < 0xF0) {
            value = byte & 0x0Fu;
            pending = 2;
        } else if (byte < 0xF8) {
            value = byte & 0x07u;
            pending = 3;
        } else {
            // Bytes F8 to FF start no sequence; a single U+FFFD stands for the byte and any
            // sequence it interrupts.
            pending = 0;
            out.push_back(kReplacement);
        }
    }
    // Input that ends inside a sequence gives one U+FFFD, however many bytes were still expected.
    if (pending > 0)
        out.push_back(kReplacement);
}

void wstrToUtf8(std::string& out, const std::wstring& in)
{
    out.clear();
    for (const wchar_t wc : in) {
        const auto c = static_cast<std::int32_t>(wc);
        const auto u = static_cast<std::uint32_t>(c);
        if (c <= 0x7F) {
            out.push_back(static_cast<char>(u & 0xFFu));
        } else if (c <= 0x7FF) {
            // The lead byte takes the high bits and the next byte the low six: U+00E9 becomes C3
            // A9.
            out.push_back(static_cast<char>(0xC0u | (u >> 6)));
            out.push_back(static_cast<char>(0x80u | (u & 0x3Fu)));
        } else if (c <= 0xFFFF) {
            out.push_back(static_cast<char>(0xE0u | (u >> 12)));
            out.push_back(static_cast<char>(0x80u | ((u >> 6) & 0x3Fu)));
            out.push_back(static_cast<char>(0x80u | (u & 0x3Fu)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0u | (u >> 18)));
            out.push_back(static_cast<char>(0x80u | ((u >> 12) & 0x3Fu)));
            out.push_back(static_cast<char>(0x80u | ((u >> 6) & 0x3Fu)));
            out.push_back(static_cast<char>(0x80u | (u & 0x3Fu)));
        } else {
            out.push_back('?');
        }
    }
}

std::wstring utf8toWStr(const std::string& in)
{
    std::wstring out;
    utf8toWStr(out, in);
    return out;
}

std::string wstrToUtf8(const std::wstring& in)
{
    std::string out;
    wstrToUtf8(out, in);
    return out;
}

std::string getUUID()
{
    const std::string digits = Uuid().toString();
    std::string id;
    id.reserve(36);
    for (size_t i = 0; i < digits.size(); ++i) {
        // The positions count digits of the undashed text, so the dashes fall after 8, 12, 16 and
        // 20 digits, and 32 digits plus 4 dashes fill the reserved 36.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id.push_back('-');
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i]))));
    }
    return id;
}

} // namespace qv

namespace json {

bool readJsonString(std::string_view text, Json::Value& out)
{
    out = Json::Value();
    return parseJsonText(text, out);
}

} // namespace json

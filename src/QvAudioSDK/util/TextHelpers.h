#pragma once

// Conversions between UTF-8 text and the wide strings of the effect library,
// unique ids, and JSON text parsing.
#include <json/value.h>

#include <string>
#include <string_view>

namespace qv {

// Clears out and appends the decoded text. Bad bytes give U+FFFD; overlong
// forms and surrogates are not checked.
void utf8toWStr(std::wstring& out, const std::string& in);
// Clears out and appends the encoded text; a value above U+10FFFF gives "?".
void wstrToUtf8(std::string& out, const std::wstring& in);

std::wstring utf8toWStr(const std::string& in);
std::string wstrToUtf8(const std::wstring& in);

// A random id as 36 upper-case characters: 8-4-4-4-12 hexadecimal digits.
std::string getUUID();

} // namespace qv

namespace json {

// Parses the whole text into out (comments allowed, not kept); false when it
// is not valid JSON.
bool readJsonString(std::string_view text, Json::Value& out);

} // namespace json

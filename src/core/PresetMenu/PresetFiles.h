#pragma once

// The file helpers of the preset library: whole-file reads and styled
// CR LF writes of its JSON files, the time text of meta.json, file times in
// milliseconds, and readers that take a member of the wrong JSON type as a
// missing one (files come from other instances, older versions and users).
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::preset_utils {

// Milliseconds since the epoch.
using Time = std::chrono::sys_time<std::chrono::milliseconds>;

Time now();

// Local time with milliseconds and the offset from UTC, as meta.json holds
// it: "2024-03-05T14:07:09.250+01:00", with "Z" for a zero offset. Written
// with integer fields, so no locale changes the decimal point.
std::string timeText(Time time);
// ISO 8601 read as JUCE reads it (date, optional "T" time with optional
// fraction, optional "Z" or offset; a text without offset is UTC); the
// epoch when it does not parse.
Time parseTime(std::string_view text);
// The value's text parsed as parseTime does; anything but text is "".
Time toTime(const Json::Value& value);

// The file's modification time in milliseconds; 0 when it cannot be
// examined.
std::int64_t fileTime(const std::filesystem::path& path);

// The whole file as text, up to its first NUL; empty when it cannot be read.
// A missing path writes "file not exist. path = <path>" to standard error.
std::string dataWithContentsOfFile(const std::filesystem::path& path);
// The parsed content of the file (comments allowed, any top-level value);
// a parse failure logs ERROR "<path> <messages>" in category "fileIO" and
// gives what the parser built (null for an empty text).
Json::Value readAsJson(const std::filesystem::path& path);
// Replaces the file with the value's styled text, CR LF line ends, through
// a temporary file beside it (created with its folders when missing); true
// when replaced. Logs nothing.
bool saveAsJson(const Json::Value& value, const std::filesystem::path& path);

// The member of an object, or null (also when value is no object).
const Json::Value& member(const Json::Value& value, const char* key);
// Text of a string value; "" for any other type.
std::string textOf(const Json::Value& value);
// A boolean's value; fallback for any other type.
bool flagOf(const Json::Value& value, bool fallback = false);

} // namespace qv::preset_utils

namespace qv {

// The file's bytes as they are (no trimming, NULs kept); false, out
// unchanged, when it cannot be opened as a file.
bool readFileAsData(const std::filesystem::path& path, std::string& out);

} // namespace qv

#pragma once

// jsoncpp documents kept as files (debug settings, presets, signal paths,
// guitar-modelling lists).

#include <json/value.h>

#include <filesystem>
#include <string_view>

namespace json {

// Reads and parses the whole file; comments are accepted. False (and the
// value untouched) when the file cannot be opened; otherwise whether it
// parsed.
bool readJsonFile(const std::filesystem::path& path, Json::Value& value);

// Parses a document as readJsonFile does; false (and a null value) on a
// syntax error or a document nested past the reader's depth limit.
bool parseJsonText(std::string_view text, Json::Value& value);

// Writes the value with three blanks of indentation and no comments, creating
// missing parent folders first. The file is replaced as a whole (a crash
// leaves the previous file). Nothing is reported.
void writeJsonToFile(const Json::Value& value, const std::filesystem::path& path);

} // namespace json

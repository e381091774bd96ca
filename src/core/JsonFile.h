#pragma once

// jsoncpp documents kept as files (debug settings, presets, signal paths,
// guitar-modelling lists, the preset library, the quick-snap and user-setting
// files).
//
// Two layouts: the path forms write the stream writer's layout; the
// StyledFile forms write the styled layout with CR LF line ends that the
// preset library's files share, and read only what exists.

#include <json/value.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace json {

// Reads and parses the whole file; comments are accepted. False (and the
// value untouched) when the file cannot be opened; otherwise whether it
// parsed.
bool readJsonFile(const std::filesystem::path& path, Json::Value& value);

// Parses a document as readJsonFile does; false (and a null value) on a
// syntax error or a document nested past the reader's depth limit, with the
// reader's messages in `errors` when it is given.
bool parseJsonText(std::string_view text, Json::Value& value, std::string* errors = nullptr);

// Writes the value with three blanks of indentation and no comments, creating
// missing parent folders first. The file is replaced as a whole (a crash
// leaves the previous file). Nothing is reported.
void writeJsonToFile(const Json::Value& value, const std::filesystem::path& path);

// A file kept in the styled layout (qv::styledJsonCrLf).
struct StyledFile {
    std::filesystem::path path;
};

// False, the value untouched, when the path is empty or nothing exists
// there. Otherwise the text up to its first NUL (a folder or an unreadable
// file reads as empty) is parsed as parseJsonText does: whether it parsed.
bool readJsonFile(const StyledFile& file, Json::Value& value, std::string* errors = nullptr);

// Replaces the file's content with the value's styled text through a
// temporary file beside it; when nothing exists at the path, an empty file
// is made first, with any missing parent folders. True when the content was
// replaced; on failure the old content stays (a folder at the path is never
// replaced). Callers that only need "written if possible" ignore the result.
bool writeJsonToFile(const Json::Value& value, const StyledFile& file);

} // namespace json

namespace qv {

// The JSON library's styled writer (three blanks of indentation, one member
// per line in ascending byte order of the keys, arrays of scalars on one
// line while that stays within 74 columns, a final newline), every line end
// CR LF.
std::string styledJsonCrLf(const Json::Value& value);
// Every line end (LF, CR LF or a lone CR) written as CR LF.
std::string withCrLf(std::string_view text);

} // namespace qv

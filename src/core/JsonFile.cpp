/*
 * Turns jsoncpp values into files and back, in two layouts. Both file readers load the whole text
 * into memory and go through parseJsonText, which makes a plain false of the reader's exception.
 * Both writers build the complete text before they hand it to qv::replaceFileContent; the
 * StyledFile form gets its text from styledJsonCrLf, which passes it through withCrLf.
 */
#include "core/JsonFile.h"

#include "core/FileWrite.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace json {

bool readJsonFile(const std::filesystem::path& path, Json::Value& value)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open())
        return false;
    std::stringstream text;
    text << stream.rdbuf();
    return parseJsonText(text.str(), value);
}

bool parseJsonText(std::string_view text, Json::Value& value, std::string* errors)
{
    Json::CharReaderBuilder builder;
    // Comments are skipped rather than attached to the value, so they are lost when the value is
    // written back.
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string messages;
    try {
        const bool parsed = reader->parse(text.data(), text.data() + text.size(), &value, &messages);
        if (errors != nullptr)
            *errors = messages;
        return parsed;
    } catch (const Json::Exception& e) {
        // The reader throws rather than fails on a document nested past its depth limit.
        value = Json::Value();
        if (errors != nullptr)
            *errors = e.what();
        return false;
    }
}

void writeJsonToFile(const Json::Value& value, const std::filesystem::path& path)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        // A folder that already exists leaves ec clear, so only a real failure ends the write
        // here.
        if (ec)
            return;
    }
    Json::StreamWriterBuilder builder;
    builder["commentStyle"] = "None";
    builder["indentation"] = "   ";
    const std::string text = Json::writeString(builder, value);
    qv::replaceFileContent(path, text);
}

bool readJsonFile(const StyledFile& file, Json::Value& value, std::string* errors)
{
    std::error_code ec;
    // With an error code, exists() answers false instead of throwing, so a path that cannot be
    // examined counts as missing.
    if (file.path.empty() || !std::filesystem::exists(file.path, ec))
        return false;
    std::string text;
    if (std::filesystem::is_regular_file(file.path, ec)) {
        std::ifstream stream(file.path, std::ios::binary);
        std::stringstream whole;
        whole << stream.rdbuf();
        text = whole.str();
    }
    // Without a NUL, find gives npos and min keeps the full size. For "{}", a NUL and two more
    // bytes, the size is 5 and find gives 2, so "{}" remains.
    text.resize(std::min(text.size(), text.find('\0')));
    // Cleared first, so nothing of the caller's old value is left after a failed parse.
    value = Json::Value();
    return parseJsonText(text, value, errors);
}

bool writeJsonToFile(const Json::Value& value, const StyledFile& file)
{
    std::error_code ec;
    if (file.path.empty())
        return false;
    if (!std::filesystem::exists(file.path, ec)) {
        if (file.path.has_parent_path())
            std::filesystem::create_directories(file.path.parent_path(), ec);
        // Append mode creates the file but does not truncate one that appeared since the check
        // above. The unnamed stream closes at the end of the statement.
        std::ofstream(file.path, std::ios::binary | std::ios::app);
    }
    if (std::filesystem::is_directory(file.path, ec))
        return false;
    // A value in the result means the replacement failed, hence the negation.
    return !qv::replaceFileContent(file.path, qv::styledJsonCrLf(value)).has_value();
}

} // namespace json

namespace qv {

std::string styledJsonCrLf(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The styled writer's layout (margin 74, arrays of short values on one
    // line) is the preset files' own; the stream writer lays them out apart.
    Json::StyledWriter writer;
    return withCrLf(writer.write(value));
#pragma GCC diagnostic pop
}

std::string withCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Steps over the LF of a pair so that it is not written twice: "a\r\nb\rc\n" becomes
            // "a\r\nb\r\nc\r\n".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qv

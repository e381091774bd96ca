#include "core/JsonFile.h"

#include "core/FileWrite.h"

#include <json/reader.h>
#include <json/writer.h>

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

bool parseJsonText(std::string_view text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const Json::Exception&) {
        // The reader throws rather than fails on a document nested past its depth limit.
        value = Json::Value();
        return false;
    }
}

void writeJsonToFile(const Json::Value& value, const std::filesystem::path& path)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return;
    }
    Json::StreamWriterBuilder builder;
    builder["commentStyle"] = "None";
    builder["indentation"] = "   ";
    const std::string text = Json::writeString(builder, value);
    qv::replaceFileContent(path, text);
}

} // namespace json

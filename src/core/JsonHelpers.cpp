/*
 * Parses JSON files and text and looks up members with nlohmann-json, handing failures back as
 * error text in a Result.
 */
#include "core/JsonHelpers.h"

#include <fstream>

namespace qv::json {

Result<nlohmann::json, std::string> parseFile(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return ErrorResult("file does not exist");
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open())
        return ErrorResult("failed to open file");
    try {
        // No callback, exceptions on, comments not ignored. With exceptions off, a bad document
        // would come back as a discarded value and miss the catch below.
        return nlohmann::json::parse(stream, nullptr, true, false);
    } catch (const std::exception& e) {
        return ErrorResult(std::string("json parsing error: ") + e.what());
    }
}

Result<nlohmann::json, std::string> parseString(std::string_view text)
{
    try {
        return nlohmann::json::parse(text, nullptr, true, false);
    } catch (const std::exception& e) {
        return ErrorResult(std::string("json parsing error: ") + e.what());
    }
}

Result<const nlohmann::json&, std::string> getElement(const nlohmann::json& value, std::string_view key)
{
    try {
        // at() throws for a non-object as well as for a missing key. The result refers into
        // `value`, which must outlive it.
        return value.at(std::string(key));
    } catch (const nlohmann::json::exception& e) {
        return ErrorResult(std::string(e.what()));
    }
}

} // namespace qv::json

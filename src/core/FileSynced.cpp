/*
 * Loads and saves JSON values as whole text files, turning failures into short error texts.
 * Loading reads the complete text before parsing it; saving builds the complete text before
 * handing it to the file replacement.
 */
#include "core/FileSynced.h"

#include "core/FileWrite.h"
#include "base/Log.h"

#include <fstream>

namespace qv {

namespace {
const log::Logger fileIOLogger{"fileIO"};
}

std::optional<std::string> TextFileHandler<nlohmann::json>::loadFrom(nlohmann::json& value,
                                                                     const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open())
        return "failed to open file";
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return "failed to read file";
    }
    if (stream.bad())
        return "failed to read file";
    // A syntax error is a failed load like any other, never an exception for
    // the caller.
    auto parsed = nlohmann::json::parse(text, nullptr, false, false);
    if (parsed.is_discarded())
        return "failed to parse file";
    // Assigned only after a successful parse, so a failed load leaves the caller's value as it
    // was.
    value = std::move(parsed);
    return std::nullopt;
}

Result<nlohmann::json, std::string> TextFileHandler<nlohmann::json>::createFrom(const std::filesystem::path& path)
{
    nlohmann::json value;
    if (auto error = loadFrom(value, path))
        return ErrorResult(std::move(*error));
    return value;
}

std::optional<std::string> TextFileHandler<nlohmann::json>::saveTo(const nlohmann::json& value,
                                                                   const std::filesystem::path& path)
{
    // Serialising comes before any file work: dump() throws on text that is not valid UTF-8, and
    // the file on disk is then still untouched.
    std::string text;
    try {
        text = value.dump();
    } catch (const std::exception&) {
        return "failed to write to file";
    }
    // Only a temporary file that could not be created counts as "open"; a failed flush or rename
    // is reported as a write failure.
    if (auto error = replaceFileContent(path, text))
        return *error == FileWriteError::open ? "failed to open file" : "failed to write to file";
    return std::nullopt;
}

namespace detail {
void logFileSyncedSaveError(const std::filesystem::path& path, const std::string& error)
{
    fileIOLogger.error("failed to save file - {}: {}", path.string(), error);
}
} // namespace detail

} // namespace qv

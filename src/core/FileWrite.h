#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qv {

enum class FileWriteError {
    open,  // the temporary file beside the target could not be created
    write, // writing, flushing or renaming it failed
};

// Replaces a file's content as a whole: the text goes to a temporary file in
// the same folder, which is flushed to disk and renamed over the file. A
// process killed half-way leaves the previous file as it was. An existing
// file keeps its permission bits.
std::optional<FileWriteError> replaceFileContent(const std::filesystem::path& path, std::string_view content);

// The file's modification time in milliseconds (seconds x 1000 plus
// nanoseconds / 1,000,000); 0 for an empty path or when the file's status
// cannot be read. Files that are read again when they change compare it.
std::int64_t modificationTimeMs(const std::filesystem::path& path);

} // namespace qv

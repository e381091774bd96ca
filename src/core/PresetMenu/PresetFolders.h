#pragma once

// Making and deleting a bank's or preset's folder inside a library root.
#include <filesystem>
#include <string_view>

namespace qv {

// Deletes target with everything in it. Links are never followed: a link
// inside target is removed as a link, and nothing is deleted when a folder
// between root and target is a link (the path would lead out of the root).
// A target that is already gone counts as deleted.
bool removeFolder(const std::filesystem::path& root, const std::filesystem::path& target);

// Makes the folder (and missing parents) only when nothing is at the path:
// a new bank or preset never takes over a folder already on disk, whose
// files would then pass for its own.
bool makeNewFolder(const std::filesystem::path& folder);

// Whether the text may name a bank's or preset's folder: a UUID written
// 8-4-4-4-12 with hexadecimal digits (either case) and nothing else, so no
// separator, dot or other spelling can lead elsewhere.
bool isUuidFolderName(std::string_view text);

// Copies the folder into target (made with its parents), merging with what
// is there: files of the same name are replaced, links are copied as links,
// never followed. False when anything failed.
bool copyFolder(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace qv

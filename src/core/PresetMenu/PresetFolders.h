#pragma once

// Deleting a bank's or preset's folder inside a library root.
#include <filesystem>

namespace qv {

// Deletes target with everything in it. Links are never followed: a link
// inside target is removed as a link, and nothing is deleted when a folder
// between root and target is a link (the path would lead out of the root).
// A target that is already gone counts as deleted.
bool removeFolder(const std::filesystem::path& root, const std::filesystem::path& target);

} // namespace qv

#include "core/PresetMenu/PresetFolders.h"

namespace fs = std::filesystem;

namespace qv {

bool removeFolder(const fs::path& root, const fs::path& target)
{
    const fs::path relative = target.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return false;
    std::error_code ec;
    fs::path at = root;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (!fs::exists(status))
            return true;
        if (std::next(part) != relative.end() && fs::is_symlink(status))
            return false;
    }
    fs::remove_all(target, ec);
    return !ec;
}

bool makeNewFolder(const fs::path& folder)
{
    std::error_code ec;
    return !fs::exists(fs::symlink_status(folder, ec)) && fs::create_directories(folder, ec);
}

} // namespace qv

/*
 * Checks paths and folder names before it creates, copies or deletes anything, and looks at links
 * themselves instead of following them.
 */
#include "core/PresetMenu/PresetFolders.h"

#include <cctype>

namespace fs = std::filesystem;

namespace qv {

bool removeFolder(const fs::path& root, const fs::path& target)
{
    // Compared as text only: under root /lib, /lib/A/B gives A/B and goes on, while /other gives
    // ../other and is refused.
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
        // The last part may itself be a link, since remove_all deletes the link and not what it
        // points to.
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

bool isUuidFolderName(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0)
            return false;
    }
    return true;
}

bool copyFolder(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(source, ec)))
        return false;
    fs::create_directories(target, ec);
    if (ec)
        return false;
    fs::copy(source, target,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace qv

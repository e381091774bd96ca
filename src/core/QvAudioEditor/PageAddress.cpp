#include "core/QvAudioEditor/PageAddress.h"

#include "base/Log.h"

#include "UrlParts.h"

namespace fs = std::filesystem;

namespace qv {
namespace {
const log::Logger systemLogger{"system"};
}

std::optional<std::string> getHTMLPath(const fs::path& resourceFolder, const std::string& debugUrl)
{
    if (!debugUrl.empty())
        return debugUrl;
    const fs::path page = resourceFolder / "HTML" / "index.html";
    std::error_code error;
    const auto status = fs::status(page, error);
    if (error || !fs::exists(status)) {
        if (!error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        systemLogger.error("missing HTML file: {}, error: {}", page.string(), error.message());
        return std::nullopt;
    }
    const std::string path = page.string();
    if (path.find(' ') == std::string::npos)
        return "file://" + path;
    // A path with blanks is escaped in place (the web view reads the escaped
    // path back as the file's path) rather than reached through a link in
    // the shared temporary folder, where anyone could plant the link first.
    return "file://" + url::percentEncodePath(path);
}

} // namespace qv

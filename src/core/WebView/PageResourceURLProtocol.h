#pragma once
// Serves the page's files on the private scheme from the page folder: the
// URL's path is decoded, its query and fragment dropped, and only regular
// files inside the folder are served, with the MIME map's type.
#include "WebViewBackend.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::PageResourceURLProtocol {

struct PageFolder
{
    std::string origin;          // "qvnative://page"
    std::filesystem::path root;  // the folder of the page's entry file
};

// The file url names inside the folder, or nothing when the URL is of
// another origin, escapes the folder ("..", also when percent-encoded),
// holds a malformed escape or names no regular file.
std::optional<std::filesystem::path> resolve(std::string_view url, const PageFolder& page);

// The MIME type of a file name: the map's entry for its extension as
// written (case-sensitive), else "application/octet-stream".
std::string mimeTypeForFileName(std::string_view fileName);

// 200 with the file's bytes, 404 for a missing file, 403 for a refused path.
SchemeResponse startLoading(const SchemeRequest& request, const PageFolder& page);

} // namespace qv::PageResourceURLProtocol

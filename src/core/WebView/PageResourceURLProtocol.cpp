/*
 * Serves files from one page folder to URLs of the page's origin. resolveChecked() does the work
 * in order: origin check, decoding, segment check, then resolving links and comparing with the
 * root. startLoading() turns its outcome into 403, 404 or the file's bytes, and resolve() hands
 * out just the path.
 */
#include "PageResourceURLProtocol.h"

#include "MimeMap.h"
#include "UrlParts.h"

#include <fstream>
#include <iterator>
#include "base/Log.h"

namespace qv::PageResourceURLProtocol {
static const log::Logger systemLogger{"system"};
namespace fs = std::filesystem;

namespace {

enum class Refusal { none, forbidden, missing };

std::optional<fs::path> resolveChecked(std::string_view url, const PageFolder& page, Refusal& refusal)
{
    // Every early return counts as forbidden until the path is known to lie inside the root, so a
    // 404 reveals nothing about files outside it.
    refusal = Refusal::forbidden;
    const auto parts = url::split(url);
    if (! parts || page.origin.empty() || page.root.empty() || url::originOf(url) != page.origin)
        return std::nullopt;
    // Decoding comes before splitting, so %2e%2e is already ".." when the segments are checked.
    const auto decoded = url::percentDecode(parts->path);
    if (! decoded || decoded->empty() || decoded->front() != '/')
        return std::nullopt;

    fs::path relative;
    std::size_t start = 1;
    // "/a//b.js" yields "a", an empty segment and "b.js", so relative becomes a/b.js. For the last
    // segment end equals the size, and start then passes it and ends the loop.
    while (start <= decoded->size())
    {
        const auto end = std::min(decoded->find('/', start), decoded->size());
        const std::string segment = decoded->substr(start, end - start);
        if (segment == "..")
            return std::nullopt;
        if (! segment.empty() && segment != ".")
            relative /= segment;
        start = end + 1;
    }
    if (relative.empty())
        return std::nullopt;

    std::error_code error;
    const fs::path root = fs::canonical(page.root, error);
    if (error)
        return std::nullopt;
    // The weak form accepts a path whose tail does not exist, so an absent file gets through to
    // the 404 below instead of failing here.
    const fs::path file = fs::weakly_canonical(root / relative, error);
    if (error)
        return std::nullopt;
    // Links inside the folder may not lead out of it either.
    auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // The comparison goes by whole path components: with root /a/page, the file /a/page2/x differs
    // at "page2" and is refused, although the text begins alike.
    if (rootEnd != root.end())
        return std::nullopt;
    refusal = Refusal::missing;
    if (! fs::is_regular_file(file, error))
        return std::nullopt;
    refusal = Refusal::none;
    return file;
}

} // namespace

std::optional<fs::path> resolve(std::string_view url, const PageFolder& page)
{
    Refusal refusal;
    return resolveChecked(url, page, refusal);
}

std::string mimeTypeForFileName(std::string_view fileName)
{
    // Only the last dot counts: "x.tar.gz" is looked up as "gz", while "x" and "x." get the
    // general type.
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size())
        return "application/octet-stream";
    return mimeTypeForExtension(std::string(fileName.substr(dot + 1)));
}

SchemeResponse startLoading(const SchemeRequest& request, const PageFolder& page)
{
    SchemeResponse response;
    Refusal refusal;
    const auto file = resolveChecked(request.url, page, refusal);
    if (! file)
    {
        response.status = refusal == Refusal::missing ? 404 : 403;
        if (refusal == Refusal::forbidden)
            systemLogger.warn("page file refused: {}", request.url);
        response.headers = {{"Content-Type", "text/plain"}};
        return response;
    }
    std::ifstream in(*file, std::ios::binary);
    // A file that exists but cannot be opened is reported as missing.
    if (! in)
    {
        response.status = 404;
        response.headers = {{"Content-Type", "text/plain"}};
        return response;
    }
    response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    response.headers = {{"Content-Type", mimeTypeForFileName(file->filename().string())},
                        {"Cache-Control", "no-store"}};
    return response;
}

} // namespace qv::PageResourceURLProtocol

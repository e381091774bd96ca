/*
 * Builds the extension lookup from the insertion table and answers queries from it, with a general
 * binary type for unknown extensions.
 */
#include "MimeMap.h"

namespace qv {

_mimemap::_mimemap()
{
    // emplace() leaves an existing key alone, so the first insertion wins.
    for (const auto& [extension, mimeType] : kMimeInsertions)
        map.emplace(extension, mimeType);
}

std::optional<std::string> _mimemap::find(const std::string& extension) const
{
    if (const auto it = map.find(extension); it != map.end())
        return it->second;
    return std::nullopt;
}

const _mimemap g_mimemap;

std::string mimeTypeForExtension(const std::string& extension)
{
    return g_mimemap.find(extension).value_or("application/octet-stream");
}

} // namespace qv

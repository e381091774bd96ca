#pragma once
// The extension-to-MIME-type map of the page-file protocol: filled once while
// the process starts, read without a lock afterwards.
#include <array>
#include <map>
#include <optional>
#include <string>

namespace qv {

struct MimeInsertion
{
    const char* extension; // without the dot
    const char* mimeType;
};

// 983 insertions in ascending byte order of the extension (MimeMapTable.cpp).
extern const std::array<MimeInsertion, 983> kMimeInsertions;

class _mimemap
{
public:
    // Inserts every pair; an extension keeps the type of its first insertion.
    _mimemap();
    virtual ~_mimemap() = default;

    // Exact, case-sensitive lookup of an extension without its dot.
    std::optional<std::string> find(const std::string& extension) const;
    const std::map<std::string, std::string>& entries() const { return map; }

private:
    std::map<std::string, std::string> map;
};

extern const _mimemap g_mimemap;

// The type served for an extension: the map's entry, else
// "application/octet-stream".
std::string mimeTypeForExtension(const std::string& extension);

} // namespace qv

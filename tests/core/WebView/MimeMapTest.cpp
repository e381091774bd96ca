/*
 * Pins the table that turns file extensions into content types, and the lookups built on it. The
 * ordered list kMimeInsertions feeds the map g_mimemap, whose find gives nothing for an unknown
 * extension; mimeTypeForExtension and mimeTypeForFileName then answer application/octet-stream.
 */
#include "MimeMap.h"
#include "PageResourceURLProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace qv {
namespace {

// A repeated extension adds no entry, so two repeats among 983 insertions leave 981.
TEST(MimeMap, Holds981ExtensionsFrom983Insertions)
{
    EXPECT_EQ(kMimeInsertions.size(), 983u);
    EXPECT_EQ(g_mimemap.entries().size(), 981u);
}

TEST(MimeMap, RepeatedExtensionsKeepTheirFirstType)
{
    // The first insertion wins, so changing the order of equal extensions in the list would change
    // the type served.
    EXPECT_EQ(g_mimemap.find("sub"), "image/vnd.dvb.subtitle");
    EXPECT_EQ(g_mimemap.find("wmz"), "application/x-ms-wmz");
}

TEST(MimeMap, ServesTheDocumentedTypes)
{
    const std::pair<const char*, const char*> rows[] = {
        {"html", "text/html"}, {"htm", "text/html"}, {"js", "application/javascript"}, {"css", "text/css"},
        {"json", "application/json"}, {"xml", "application/xml"}, {"txt", "text/plain"}, {"svg", "image/svg+xml"},
        {"svgz", "image/svg+xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"gif", "image/gif"}, {"ico", "image/x-icon"}, {"webp", "image/webp"}, {"woff", "application/x-font-woff"},
        {"ttf", "application/x-font-ttf"}, {"otf", "application/x-font-otf"},
        {"eot", "application/vnd.ms-fontobject"}, {"mp3", "audio/mpeg"}, {"wav", "audio/x-wav"},
        {"ogg", "audio/ogg"}, {"mp4", "video/mp4"}, {"pdf", "application/pdf"}, {"zip", "application/zip"},
    };
    for (const auto& [extension, type] : rows)
        EXPECT_EQ(g_mimemap.find(extension), type) << extension;
}

TEST(MimeMap, LooksUpExactlyAndFallsBackToOctetStream)
{
    // No case folding takes place: "JS" is unknown although "js" is in the table.
    for (const char* absent : {"mjs", "woff2", "wasm", "map", "JS", "Html"})
    {
        EXPECT_FALSE(g_mimemap.find(absent).has_value()) << absent;
        EXPECT_EQ(mimeTypeForExtension(absent), "application/octet-stream") << absent;
    }
    EXPECT_EQ(PageResourceURLProtocol::mimeTypeForFileName("INDEX.HTML"), "application/octet-stream");
    EXPECT_EQ(PageResourceURLProtocol::mimeTypeForFileName("app.js"), "application/javascript");
    EXPECT_EQ(PageResourceURLProtocol::mimeTypeForFileName("noextension"), "application/octet-stream");
}

TEST(MimeMap, InsertionsAreInByteOrderAndExtensionsAreLowerCaseExceptThree)
{
    // The strict comparison lets equal neighbours pass, so the repeated extensions don't break the
    // order.
    EXPECT_TRUE(std::is_sorted(kMimeInsertions.begin(), kMimeInsertions.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.extension) < std::string_view(b.extension);
    }));
    std::vector<std::string> unusual;
    for (const auto& [extension, type] : g_mimemap.entries())
    {
        EXPECT_FALSE(type.empty()) << extension;
        // Taking the character as unsigned matters because islower and isdigit are undefined for
        // negative values other than EOF.
        if (! std::all_of(extension.begin(), extension.end(),
                          [](unsigned char c) { return std::islower(c) || std::isdigit(c); }))
            unusual.push_back(extension);
    }
    // These three contain an underscore or a hyphen. The comparison also depends on entries()
    // yielding them in this order.
    EXPECT_EQ(unusual, (std::vector<std::string>{"fe_launch", "n-gage", "sfd-hdstx"}));
}

} // namespace
} // namespace qv

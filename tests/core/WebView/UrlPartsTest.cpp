/*
 * Checks how URL text is taken apart and judged: origins, loopback hosts, percent escapes, and
 * which addresses may be handed to the desktop's browser. Unusable input gives an empty origin, no
 * value or false. The launcher is a process-wide hook, which the last test replaces and then
 * clears.
 */
#include "ExternalBrowser.h"
#include "UrlParts.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UrlParts, OriginsOfTupleAndOpaqueUrls)
{
    // An origin is the scheme, host and port in lower case, without user name or password. URLs
    // that have no such origin give an empty string.
    const std::pair<const char*, const char*> rows[] = {
        {"qvnative://page/index.html?x=1#y", "qvnative://page"},
        {"QVNATIVE://Page/native", "qvnative://page"},
        {"http://localhost:3000/a", "http://localhost:3000"},
        {"https://user:pw@example.com/", "https://example.com"},
        {"file:///tmp/index.html", ""},
        {"about:srcdoc", ""},
        {"data:text/html,hi", ""},
        {"no scheme", ""},
    };
    for (const auto& [url, origin] : rows)
        EXPECT_EQ(url::originOf(url), origin) << url;
}

TEST(UrlParts, LoopbackHosts)
{
    for (const char* host : {"localhost", "localhost:8080", "127.0.0.1", "127.1.2.3:9", "[::1]", "[::1]:3000"})
        EXPECT_TRUE(url::isLoopbackHost(host)) << host;
    // A loopback address needs exactly four decimal parts from 0 to 255, starting with 127. A
    // longer name that merely begins that way fails, as does a colon without a purely numeric
    // port.
    for (const char* host : {"example.com", "127.0.0.1.evil.com", "localhost.evil.com", "128.0.0.1", "127.0.0",
                             "127.0.0.256", "[::2]", "localhost:", "localhost:80a", "0x7f.0.0.1"})
        EXPECT_FALSE(url::isLoopbackHost(host)) << host;
}

TEST(UrlParts, PercentDecodingRejectsMalformedEscapesAndNul)
{
    EXPECT_EQ(url::percentDecode("a%20b+c%C3%BC"), "a b+c\xc3\xbc");
    EXPECT_FALSE(url::percentDecode("%").has_value());
    EXPECT_FALSE(url::percentDecode("%2").has_value());
    EXPECT_FALSE(url::percentDecode("%zz").has_value());
    // A decoded NUL is refused because C functions would take it as the end of the text.
    EXPECT_FALSE(url::percentDecode("a%00b").has_value());
}

TEST(ExternalBrowser, OpensOnlyWebAndMailAddressesAsOneArgument)
{
    for (const char* url : {"https://example.com/a?b=c", "http://example.com", "mailto:someone@example.com"})
        EXPECT_TRUE(external_browser::isOpenable(url)) << url;
    // The entry that starts with -e would reach the launched program as an option and not as an
    // address.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "qvnative://page/x", "https:",
                            "https:///nohost", "mailto:", "https://example.com/a b", "https://example.com/\n",
                            "-e https://example.com", "ftp://example.com", "smb://host/share"})
        EXPECT_FALSE(external_browser::isOpenable(url)) << url;

    std::vector<std::vector<std::string>> launches;
    external_browser::setLauncherForTesting([&](const std::vector<std::string>& argv) {
        launches.push_back(argv);
        return true;
    });
    EXPECT_TRUE(external_browser::open("https://example.com/$(reboot);x"));
    EXPECT_FALSE(external_browser::open("file:///etc/passwd"));
    // The hook refers to the local `launches`, so it is cleared before the assertion below can
    // leave the test early.
    external_browser::setLauncherForTesting(nullptr);
    ASSERT_EQ(launches.size(), 1u);
    // The address stays a single argument and passes through no shell, so $( ) and the semicolon
    // remain plain characters.
    EXPECT_EQ(launches[0], (std::vector<std::string>{"xdg-open", "https://example.com/$(reboot);x"}));
}

} // namespace
} // namespace qv

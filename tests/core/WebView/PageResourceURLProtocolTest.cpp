/*
 * Requests files from a real folder on disk and checks which are served, with which type, and
 * which are refused. The fixture builds a page folder with a secret file beside it and a link
 * inside that points to that file. Each request goes through startLoading together with the page's
 * origin and folder, and gets nothing unless both are set and match.
 */
#include "PageResourceURLProtocol.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv {
namespace {
namespace fs = std::filesystem;

class PageResourceURLProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart, and the removal below clears what an earlier
        // run with the same id may have left.
        base = fs::temp_directory_path() / ("lumora-page-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "page" / "sub");
        write(base / "page" / "index.html", "<html>page</html>");
        write(base / "page" / "app.js", "var app;");
        // Differs from index.html only in case, so these tests need a case-sensitive file system;
        // elsewhere the two would be one file.
        write(base / "page" / "INDEX.HTML", "<html>caps</html>");
        write(base / "page" / "style.css", "body{}");
        write(base / "page" / "my file.js", "var blank;");
        write(base / "page" / "sub" / "deep.js", "var deep;");
        write(base / "secret.txt", "secret");
        // By name the link lies inside the page folder, but its target doesn't. Comparing path
        // text alone would let it through.
        fs::create_symlink(base / "secret.txt", base / "page" / "link.txt");
        page = {"qvnative://page", base / "page"};
    }
    void TearDown() override { fs::remove_all(base); }

    // The stream is a temporary, so the file is flushed and closed by the end of the statement.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    SchemeResponse get(const std::string& url) { return PageResourceURLProtocol::startLoading({url}, page); }

    fs::path base;
    PageResourceURLProtocol::PageFolder page;
};

TEST_F(PageResourceURLProtocolTest, ServesFilesOfThePageFolderWithTheirTypes)
{
    struct Row
    {
        const char* url;
        const char* type;
        const char* body;
    };
    // Query and fragment are cut off, %20 becomes a blank, and "." and doubled slashes collapse.
    // The upper-case name is served, but its extension isn't in the type table.
    const Row rows[] = {
        {"qvnative://page/index.html", "text/html", "<html>page</html>"},
        {"qvnative://page/app.js", "application/javascript", "var app;"},
        {"qvnative://page/INDEX.HTML", "application/octet-stream", "<html>caps</html>"},
        {"qvnative://page/style.css", "text/css", "body{}"},
        {"qvnative://page/app.js?v=2#top", "application/javascript", "var app;"},
        {"qvnative://page/my%20file.js", "application/javascript", "var blank;"},
        {"qvnative://page/sub/./deep.js", "application/javascript", "var deep;"},
        {"qvnative://page//sub//deep.js", "application/javascript", "var deep;"},
    };
    for (const auto& row : rows)
    {
        const auto response = get(row.url);
        EXPECT_EQ(response.status, 200) << row.url;
        EXPECT_EQ(response.body, row.body) << row.url;
        ASSERT_FALSE(response.headers.empty());
        // Content-Type has to be the first header.
        EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Content-Type", row.type})) << row.url;
    }
}

TEST_F(PageResourceURLProtocolTest, RefusesEverythingOutsideThePageFolder)
{
    // 403 is for paths that leave the folder, can't be decoded or belong to another origin; 404 is
    // for paths inside it that name no file, such as the folder sub. Decoding comes before the
    // check: %2E%2E%2Fsecret.txt turns into ../secret.txt and is refused.
    const std::pair<const char*, int> rows[] = {
        {"qvnative://page/../secret.txt", 403},
        {"qvnative://page/..%2fsecret.txt", 403},
        {"qvnative://page/%2e%2e/secret.txt", 403},
        {"qvnative://page/%2E%2E%2Fsecret.txt", 403},
        {"qvnative://page/sub/..%2f..%2fsecret.txt", 403},
        {"qvnative://page/sub/%2e%2e/%2e%2e/secret.txt", 403},
        {"qvnative://page/link.txt", 403},
        {"qvnative://page/app.js%00.html", 403},
        {"qvnative://page/%zz", 403},
        {"qvnative://page/", 403},
        {"qvnative://other/index.html", 403},
        {"http://page/index.html", 403},
        {"qvnative://page/missing.js", 404},
        {"qvnative://page/sub", 404},
    };
    for (const auto& [url, status] : rows)
    {
        const auto response = get(url);
        EXPECT_EQ(response.status, status) << url;
        EXPECT_TRUE(response.body.empty()) << url;
    }
}

TEST_F(PageResourceURLProtocolTest, ServesNothingWithoutAPageFolder)
{
    // Neither a default page nor a matching origin with an empty folder serves anything, so an
    // empty path is never taken for the current directory.
    EXPECT_EQ(PageResourceURLProtocol::startLoading({"qvnative://page/index.html"}, {}).status, 403);
    EXPECT_EQ(PageResourceURLProtocol::startLoading({"qvnative://page/index.html"}, {"qvnative://page", {}}).status,
              403);
}

} // namespace
} // namespace qv

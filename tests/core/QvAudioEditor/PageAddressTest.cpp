/*
 * Checks how the page's address is chosen: a developer address first, then the index.html below
 * the resource folder as a file address, and otherwise none. Each test works in a folder of its
 * own.
 */
#include "core/QvAudioEditor/PageAddress.h"

#include "support/LogCapture.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path resourcesWithPage(const std::string& name)
{
    const fs::path folder = freshFolder(name);
    fs::create_directories(folder / "HTML");
    std::ofstream(folder / "HTML" / "index.html") << "<html></html>";
    return folder;
}

TEST(PageAddress, APathWithoutBlanksIsUsedAsItIs)
{
    const fs::path folder = resourcesWithPage("plain");
    EXPECT_EQ(qv::getHTMLPath(folder, ""), "file://" + (folder / "HTML" / "index.html").string());
}

TEST(PageAddress, APathWithABlankIsEscapedInPlaceOfALinkInTheSharedTemporaryFolder)
{
    const fs::path folder = resourcesWithPage("Application Support");
    std::string path = (folder / "HTML" / "index.html").string();
    // Replaces the first blank only, so the expected text is right as long as the folder's name
    // holds the path's single blank: "Application Support" becomes "Application%20Support".
    path.replace(path.find(' '), 1, "%20");
    EXPECT_EQ(qv::getHTMLPath(folder, ""), "file://" + path);
    // symlink_status does not follow links, so even a link whose target is gone would be found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::temp_directory_path() / "LUMORA")));
}

TEST(PageAddress, TheDeveloperAddressWinsEvenWithoutPageFiles)
{
    LogCapture log;
    // The folder holds no page, so a check of the files before the address would log an error.
    EXPECT_EQ(qv::getHTMLPath(freshFolder("empty"), "http://127.0.0.1:3000/"), "http://127.0.0.1:3000/");
    EXPECT_TRUE(log.startingWith("ERROR").empty());
}

TEST(PageAddress, AMissingPageGivesNoAddressAndAnErrorLine)
{
    LogCapture log;
    const fs::path folder = freshFolder("nopage");
    EXPECT_EQ(qv::getHTMLPath(folder, ""), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR|system|missing HTML file: " + (folder / "HTML" / "index.html").string() +
                             ", error: No such file or directory"));
}

} // namespace

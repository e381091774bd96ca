/*
 * Checks the browser component without a running helper: the script it gives each page, the page
 * it accepts from goToURL, and the navigation it then allows. Accepting a page sets its origin and
 * folder together, and pageAboutToLoad later judges every address by that origin.
 */
#include "QvWebBrowserComponent.h"
#include "WebComponentWebview.h"
#include "WebViewState.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(WebViewState, ProcessWideTexts)
{
    EXPECT_EQ(qvUserAgent, "Quorvane (Desktop)");
    EXPECT_EQ(QvHostType, "MacPlugin");
}

TEST(WebBrowserComponent, UserScriptSetsHostTypeAndLowerCaseBrowserId)
{
    // The id is given as 32 upper-case digits, but the script carries the dashed lower-case form,
    // 8-4-4-4-12.
    const juce::Uuid id("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(WebBrowserComponent::userScriptFor(id),
              "window.hostType = \"MacPlugin\";window.browserId = \"01234567-89ab-cdef-0123-456789abcdef\";");
}

class PageAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WebComponentWebview::setHelperExecutable("/nonexistent/lumora-webview-helper");
        view.create(nullptr, "", true);
    }
    // The view keeps its page between calls, so a refused address returns the page that was set
    // before.
    WebBrowserComponent::Page pageAfter(const std::string& url)
    {
        view.getComponent()->goToURL(juce::String::fromUTF8(url.c_str()));
        return view.getComponent()->currentPage();
    }
    WebComponentWebview view;
};

TEST_F(PageAddressTest, FilePagesAreServedFromTheirFolderAndDevelopmentPagesOnlyFromLoopback)
{
    // The folder is the one that holds index.html, with the query dropped. The page gets the
    // private scheme's origin, not a file one.
    auto page = pageAfter("file:///opt/Lumora Resources/HTML/index.html?lang=en");
    EXPECT_EQ(page.origin, "qvnative://page");
    EXPECT_EQ(page.folder, std::filesystem::path("/opt/Lumora Resources/HTML"));

    // A development page keeps its own origin, and the folder of the earlier file page must be
    // cleared so that its files are no longer served.
    page = pageAfter("http://localhost:5173/index.html");
    EXPECT_EQ(page.origin, "http://localhost:5173");
    EXPECT_TRUE(page.folder.empty());

    for (const char* refused : {"https://example.com/", "http://192.168.1.2:3000/", "ftp://localhost/x",
                                "qvnative://page/index.html", "data:text/html,x"})
    {
        page = pageAfter(refused);
        EXPECT_EQ(page.origin, "http://localhost:5173") << refused << " must leave the page as it was";
    }
}

TEST_F(PageAddressTest, NavigationStaysOnThePagesOwnOrigin)
{
    pageAfter("file:///opt/lumora/HTML/index.html");
    auto* component = view.getComponent();
    const std::pair<const char*, bool> rows[] = {
        {"qvnative://page/index.html", true},  {"qvnative://page/other.html#x", true},
        {"about:blank", true},                 {"about:srcdoc", true},
        {"data:text/html,frame", true},        {"qvnative://other/index.html", false},
        {"https://example.com/", false},       {"file:///etc/passwd", false},
        {"http://localhost:5173/", false},
    };
    for (const auto& [url, allowed] : rows)
        EXPECT_EQ(component->pageAboutToLoad(url), allowed) << url;
}

TEST(WebComponentWebview, WithoutDelegateCommandsAnswerEmpty)
{
    WebComponentWebview::setHelperExecutable("/nonexistent/lumora-webview-helper");
    WebComponentWebview view;
    view.create(nullptr, "", true);
    EXPECT_EQ(view.getComponent()->executeNativeCommand("Native.x", "{}"), "");
    // A component built from bare options has no view behind it and must give the same empty
    // answer as a view without a delegate.
    WebBrowserComponent::Options options;
    WebBrowserComponent plain(options);
    EXPECT_EQ(plain.executeNativeCommand("Native.x", "{}"), "");
}

} // namespace
} // namespace qv

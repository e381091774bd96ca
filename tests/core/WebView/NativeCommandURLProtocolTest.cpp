/*
 * Follows a native command from the page's URL to the editor and back: canInitWithRequest picks
 * the URL, readQueryItems splits it, and startLoading finds the view by its id, runs the command
 * on the view's delegate and returns the answer as the response body. The helper path points
 * nowhere, so startLoading is called directly. Views share a process-wide registry guarded by
 * browserMappingMutex; they drop out of it when destroyed, and destruction waits for a command
 * that is still running.
 */
#include "NativeCommandURLProtocol.h"
#include "QvWebBrowserComponent.h"
#include "WebComponentWebview.h"
#include "WebViewState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qv {
namespace {

TEST(NativeCommandURLProtocol, TakesOnlyTheNativePathOfItsOwnScheme)
{
    // The scheme is compared without regard to case, the path exactly. The host plays no part:
    // page, localhost and an empty host are all taken.
    const std::pair<const char*, bool> rows[] = {
        {"qvnative://page/native?cmd=a", true},
        {"qvnative://localhost/native", true},
        {"qvnative:///native", true},
        {"QVNATIVE://page/native", true},
        {"qvnative://page/native/", false},
        {"qvnative://page/Native", false},
        {"qvnative://page/native.js", false},
        {"file:///native", false},
        {"https://example.com/native", false},
    };
    for (const auto& [url, taken] : rows)
        EXPECT_EQ(NativeCommandURLProtocol::canInitWithRequest(url), taken) << url;
}

TEST(NativeCommandURLProtocol, ReadsTheThreeQueryItems)
{
    struct Row
    {
        const char* url;
        const char* cmd;
        const char* p;
        const char* browserId;
    };
    // The last of several equal names wins, names are case-sensitive, and the fragment isn't read.
    // A plus sign stays a plus sign: a+b%20c%2B becomes "a+b c+". One malformed escape empties all
    // the items, so cmd=ok is dropped along with p=%zz and no command runs with a half-read
    // parameter.
    const Row rows[] = {
        {"qvnative://page/native?cmd=A.b&p=%7B%22x%22%3A1%7D&browserId=ID", "A.b", "{\"x\":1}", "ID"},
        {"qvnative://page/native?cmd=first&cmd=second&p=1&p=2", "second", "2", ""},
        {"qvnative://page/native?p=a+b%20c%2B", "", "a+b c+", ""},
        {"qvnative://page/native?p=%22Gr%C3%BC%C3%9Fe%22", "", "\"Gr\xc3\xbc\xc3\x9f" "e\"", ""},
        {"qvnative://page/native?cmd&p=&browserId", "", "", ""},
        {"qvnative://page/native?CMD=x&Cmd=y&other=z", "", "", ""},
        {"qvnative://page/native", "", "", ""},
        {"qvnative://page/native?cmd=ok&p=%zz", "", "", ""},
        {"qvnative://page/native?cmd=x#p=y", "x", "", ""},
    };
    for (const auto& row : rows)
    {
        const auto items = NativeCommandURLProtocol::readQueryItems(row.url);
        EXPECT_EQ(items.cmd, row.cmd) << row.url;
        EXPECT_EQ(items.p, row.p) << row.url;
        EXPECT_EQ(items.browserId, row.browserId) << row.url;
    }
}

// An editor stand-in: answers every command with its name and the texts it got.
struct FakeEditor : IWebviewDelegate
{
    explicit FakeEditor(std::string n) : name(std::move(n)) {}
    void onPageLoaded(const IWebview*, const std::string&) override {}
    std::string executeNativeCommand(const std::string& cmd, const std::string& param) override
    {
        // Counting comes before the throw, so a count of 0 proves that the delegate was never
        // reached.
        ++commands;
        if (cmd == "Test.throw")
            throw std::runtime_error("boom");
        return name + "|" + cmd + "|" + param;
    }
    std::string name;
    // Atomic because a command can run on a loader thread while the test thread holds the same
    // editor.
    std::atomic<int> commands{0};
};

// Sets up two live main views, each with its own editor, so that a request can go through one view
// with the id of the other.
class NativeRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No helper in these tests: the views show their fallback text.
        WebComponentWebview::setHelperExecutable("/nonexistent/lumora-webview-helper");
        first.setDelegte(&firstEditor);
        second.setDelegte(&secondEditor);
        // The last argument makes this a main view; with false, findBrowser wouldn't find it and
        // its commands would get no answer.
        first.create(nullptr, "file:///tmp/lumora/index.html", true);
        second.create(nullptr, "file:///tmp/lumora/index.html", true);
    }

    // Builds a request as the page itself would send it, with no origin set. Tests then alter one
    // field at a time. The query goes in as it is, so callers must escape it themselves.
    static SchemeRequest request(const std::string& query)
    {
        SchemeRequest r;
        r.url = "qvnative://page/native?" + query;
        r.mainDocumentUrl = "qvnative://page/index.html";
        return r;
    }
    static std::string idText(const juce::Uuid& id) { return id.toDashedString().toStdString(); }

    SchemeResponse send(WebComponentWebview& via, const SchemeRequest& r)
    {
        return NativeCommandURLProtocol::startLoading(r, *via.getComponent(), "qvnative://page");
    }

    // Members are destroyed in reverse order. Ids and editors stand before the views so that a
    // view's delegate still exists while the view is going away.
    juce::Uuid firstId, secondId;
    FakeEditor firstEditor{"first"}, secondEditor{"second"};
    WebComponentWebview first{firstId}, second{secondId};
};

TEST_F(NativeRoadTest, EachEditorAnswersItsOwnPageWithTheTwoHeaders)
{
    const auto a = send(first, request("cmd=Fam.cmd&p=1&browserId=" + idText(firstId)));
    const auto b = send(second, request("cmd=Fam.cmd&p=2&browserId=" + idText(secondId)));
    EXPECT_EQ(a.body, "first|Fam.cmd|1");
    EXPECT_EQ(b.body, "second|Fam.cmd|2");
    for (const auto& response : {a, b})
    {
        EXPECT_EQ(response.status, 200);
        // The headers are compared as an ordered list, so their sequence counts as well. The
        // allowed origin is the page origin that send passes in.
        EXPECT_EQ(response.headers, (std::vector<std::pair<std::string, std::string>>{
                                        {"Content-Type", "application/json"},
                                        {"Access-Control-Allow-Origin", "qvnative://page"}}));
    }
}

TEST_F(NativeRoadTest, IdsAreComparedAsBytes)
{
    // Both spellings parse to the same id as the dashed lower-case text, so lookup must go by the
    // parsed id and not by the string.
    const std::string upper = juce::String(idText(firstId)).toUpperCase().toStdString();
    const std::string bare = juce::String(idText(firstId)).removeCharacters("-").toStdString();
    EXPECT_EQ(send(first, request("cmd=X.y&browserId=" + upper)).body, "first|X.y|");
    EXPECT_EQ(send(first, request("cmd=X.y&browserId=" + bare)).body, "first|X.y|");
}

TEST_F(NativeRoadTest, UnknownAbsentOrForeignIdsGetAnEmptyBody)
{
    const std::string queries[] = {
        "cmd=X.y&browserId=" + idText(juce::Uuid()),
        "cmd=X.y",
        "cmd=X.y&browserId=not-an-id",
        // Another editor's id through this editor's view: not its page.
        "cmd=X.y&browserId=" + idText(secondId),
    };
    // These requests pass the origin checks and merely find no matching editor. They therefore get
    // status 200 and both headers, unlike the 403 for refused ones.
    for (const auto& query : queries)
    {
        const auto response = send(first, request(query));
        EXPECT_EQ(response.status, 200) << query;
        EXPECT_EQ(response.headers.size(), 2u) << query;
        EXPECT_TRUE(response.body.empty()) << query;
    }
    EXPECT_EQ(firstEditor.commands + secondEditor.commands, 0);
}

TEST_F(NativeRoadTest, OnlyTheTrustedPageOfTheOwnViewIsAnswered)
{
    const std::string query = "cmd=X.y&browserId=" + idText(firstId);
    // Each variant breaks exactly one condition, so each check has to refuse by itself: the origin
    // "null", another site's origin, another main document, and a request from a different view.
    auto foreignFrame = request(query);
    foreignFrame.origin = "null";
    auto otherOrigin = request(query);
    otherOrigin.origin = "https://evil.example";
    auto otherDocument = request(query);
    otherDocument.mainDocumentUrl = "https://evil.example/";
    auto otherView = request(query);
    otherView.fromOwnView = false;
    auto sameOrigin = request(query);
    sameOrigin.origin = "qvnative://page";

    for (const auto& refused : {foreignFrame, otherOrigin, otherDocument, otherView})
    {
        const auto response = send(first, refused);
        EXPECT_EQ(response.status, 403);
        EXPECT_TRUE(response.body.empty());
        // Without this header a page of another origin can't read the response under the browser's
        // CORS rules.
        for (const auto& header : response.headers)
            EXPECT_NE(header.first, "Access-Control-Allow-Origin");
    }
    EXPECT_EQ(firstEditor.commands, 0);
    // An origin equal to the page's own is accepted, just like the absent origin in the other
    // tests.
    EXPECT_EQ(send(first, sameOrigin).body, "first|X.y|");
}

TEST_F(NativeRoadTest, AFailingCommandGivesAnEmptyReply)
{
    // The exception stops inside startLoading. The page sees the same empty 200 reply as for an
    // unknown id and can't tell the two apart.
    const auto response = send(first, request("cmd=Test.throw&browserId=" + idText(firstId)));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
}

TEST(NativeRegistry, OnlyMainViewsAreFoundAndClosedOnesAreForgotten)
{
    WebComponentWebview::setHelperExecutable("/nonexistent/lumora-webview-helper");
    FakeEditor editor{"e"};
    const juce::Uuid mainId, otherId;
    // Held by pointer so that the test can destroy this view midway and look at the registry
    // afterwards.
    auto main = std::make_unique<WebComponentWebview>(mainId);
    WebComponentWebview other{otherId};
    main->setDelegte(&editor);
    other.setDelegte(&editor);
    main->create(nullptr, "file:///tmp/lumora/index.html", true);
    other.create(nullptr, "file:///tmp/lumora/index.html", false);

    EXPECT_NE(findBrowser(mainId), nullptr);
    EXPECT_EQ(findBrowser(otherId), nullptr);
    {
        // The block ends the lock before the calls below, which may need the registry themselves.
        const std::lock_guard lock(browserMappingMutex);
        EXPECT_EQ(openedQvNotifiers.count(mainId), 1u);
        EXPECT_EQ(openedQvNotifiers.count(otherId), 1u) << "every view has a focus notifier";
    }
    // The id and the view match here, so the empty body comes only from the view not being a main
    // one.
    SchemeRequest r;
    r.url = "qvnative://page/native?cmd=X.y&browserId=" + otherId.toDashedString().toStdString();
    r.mainDocumentUrl = "qvnative://page/index.html";
    EXPECT_TRUE(NativeCommandURLProtocol::startLoading(r, *other.getComponent(), "qvnative://page").body.empty());

    main.reset();
    EXPECT_EQ(findBrowser(mainId), nullptr);
    // Locals are destroyed in reverse order, so this lock is released before `other` goes away and
    // has to leave the registry.
    const std::lock_guard lock(browserMappingMutex);
    EXPECT_EQ(openedQvNotifiers.count(mainId), 0u);
}

TEST(NativeRegistry, ClosingWaitsForARunningCommandAndLaterRequestsFindNothing)
{
    WebComponentWebview::setHelperExecutable("/nonexistent/lumora-webview-helper");
    // Holds its command open until told to go on, which lets the test destroy the view at a moment
    // when the command is certainly running.
    struct SlowEditor : FakeEditor
    {
        SlowEditor() : FakeEditor("slow") {}
        std::string executeNativeCommand(const std::string& cmd, const std::string& param) override
        {
            started = true;
            while (! release)
                std::this_thread::yield();
            finished = true;
            return FakeEditor::executeNativeCommand(cmd, param);
        }
        std::atomic<bool> started{false}, release{false}, finished{false};
    } editor;
    const juce::Uuid id;
    auto view = std::make_unique<WebComponentWebview>(id);
    view->setDelegte(&editor);
    view->create(nullptr, "file:///tmp/lumora/index.html", true);
    auto* component = view->getComponent();

    SchemeRequest r;
    r.url = "qvnative://page/native?cmd=X.slow&browserId=" + id.toDashedString().toStdString();
    r.mainDocumentUrl = "qvnative://page/index.html";
    std::string reply;
    std::thread loader([&] { reply = NativeCommandURLProtocol::startLoading(r, *component, "qvnative://page").body; });
    // Without this wait the view could be gone before the request looks it up, and the reply would
    // be empty.
    while (! editor.started)
        std::this_thread::yield();
    // The release must come from another thread because view.reset() blocks this one. The delay
    // gives the reset time to begin waiting.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        editor.release = true;
    });
    view.reset();
    // Checked before the joins: only a reset that waited can guarantee that the command has
    // finished by now.
    EXPECT_TRUE(editor.finished) << "the view went away while its command still ran";
    loader.join();
    releaser.join();
    // Closing the view doesn't cancel the running command; its answer still reaches the loader.
    EXPECT_EQ(reply, "slow|X.slow|");
    EXPECT_EQ(findBrowser(id), nullptr);
}

} // namespace
} // namespace qv

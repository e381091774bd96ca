// The web view in its real helper, on a display: the fixture page checks
// what it sees and reports to a stand-in editor; these tests drive the rest
// (scripts from many threads, hide and show, edit commands, a killed helper,
// window focus) and read the reports.
#include "ExternalBrowser.h"
#include "WebComponentWebview.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

namespace qv {
namespace {

// One result the page reported. The default is a failure with empty text, so value_or(Report{})
// makes a report that never came fail the comparisons below.
struct Report
{
    bool pass = false;
    std::string detail;
};

class TestEditor : public juce::Component, public IWebviewDelegate
{
public:
    explicit TestEditor(std::string editorName) : name(std::move(editorName)), view(browserId)
    {
        setSize(640, 480);
        view.setDelegte(this);
    }

    // The editor is put on the desktop and shown before the view is created in it. x keeps the
    // windows apart: the first spans 20 to 660, the second starts at 680.
    void open(const std::string& url, int x)
    {
        setTopLeftPosition(x, 40);
        addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        setVisible(true);
        view.create(this, url, true);
    }

    void onPageLoaded(const IWebview*, const std::string&) override { ++loads; }

    std::string executeNativeCommand(const std::string& cmd, const std::string& param) override
    {
        // The command is recorded before its parameter is looked at, so received() also sees
        // commands with malformed or unknown content. Parsing runs without exceptions: bad JSON
        // gives a value that is no object, and a report made of it is dropped with the answer
        // "null".
        const std::lock_guard lock(mutex);
        commands.push_back(cmd);
        const auto p = nlohmann::json::parse(param, nullptr, false);
        if (cmd == "Test.report" && p.is_object())
            reports[p.value("name", "")] = {p.value("pass", false), p.value("detail", "")};
        else if (cmd == "Test.pageChecksDone")
            ++checksDone;
        else if (cmd == "Test.whoami")
            return name;
        else if (cmd == "Test.echo")
            return nlohmann::json{{"cmd", cmd}, {"p", param}}.dump();
        return "null";
    }

    // Returns a copy made under the lock, so the caller holds no reference into the map while
    // further reports come in.
    std::optional<Report> report(const std::string& key)
    {
        const std::lock_guard lock(mutex);
        if (const auto it = reports.find(key); it != reports.end())
            return it->second;
        return std::nullopt;
    }
    void forget(const std::string& key)
    {
        const std::lock_guard lock(mutex);
        reports.erase(key);
    }
    bool received(const std::string& cmd)
    {
        // The list is never cleared, so this answers for the editor's whole life and not for the
        // current test.
        const std::lock_guard lock(mutex);
        return std::find(commands.begin(), commands.end(), cmd) != commands.end();
    }

    void focusGained(FocusChangeType) override { ++focusGains; }
    void focusLost(FocusChangeType) override { ++focusLosses; }

    const std::string name;
    // Must stay declared above view: members are built in declaration order, and view's
    // constructor is given this id.
    const juce::Uuid browserId;
    WebComponentWebview view;
    std::atomic<int> loads{0}, checksDone{0};
    int focusGains = 0, focusLosses = 0;

private:
    std::mutex mutex;
    std::vector<std::string> commands;
    std::map<std::string, Report> reports;
};

// Waits by running the message loop in slices of 10 ms, so callbacks that need the message thread
// still arrive. Call it on that thread. The condition is tested before the clock, so one that
// already holds succeeds whatever the timeout.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

void pumpFor(int ms)
{
    // The condition never holds, so the loop runs for the full time; the false it returns means
    // nothing here.
    pumpUntil([] { return false; }, ms);
}

std::string idText(const juce::Uuid& id) { return id.toDashedString().toStdString(); }

// Held by the launcher below when it appends a URL and by the test that searches the list.
std::mutex launchMutex;
std::vector<std::string> launchedUrls;

class WebViewOnDisplay : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The launcher and the helper path are set before either view exists, so links the fixture
        // page opens while loading are recorded here and start no browser. For {"xdg-open", url}
        // it stores the url and returns true.
        external_browser::setLauncherForTesting([](const std::vector<std::string>& argv) {
            const std::lock_guard lock(launchMutex);
            launchedUrls.push_back(argv.at(1));
            return argv.size() == 2 && argv[0] == "xdg-open";
        });
        WebComponentWebview::setHelperExecutable(LUMORA_WEBVIEW_HELPER);
        const std::string url = std::string("file://") + LUMORA_WEBVIEW_FIXTURE + "/page/index.html";
        first = new TestEditor("first");
        second = new TestEditor("second");
        first->open(url, 20);
        second->open(url, 680);
        // One pair of editors serves the whole suite. A timeout is not judged here; SetUp looks at
        // the first editor's counter before each test.
        pumpUntil([] { return first->checksDone > 0 && second->checksDone > 0; }, 60000);
    }
    static void TearDownTestSuite()
    {
        // The views go first, while the recording launcher is still installed.
        delete first;
        delete second;
        external_browser::setLauncherForTesting(nullptr);
    }
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run through run-display-tests.sh)";
        ASSERT_GT(first->checksDone, 0) << "the fixture page did not finish its checks";
    }

    // Evaluates script in editor's page and waits for the report it makes.
    static std::optional<Report> ask(TestEditor& editor, const std::string& name, const std::string& script)
    {
        // Without this, a report left under the same name by an earlier question would end the
        // wait at once and be returned as the new answer. On a timeout the result is empty.
        editor.forget(name);
        editor.view.evaluateScript(script);
        pumpUntil([&] { return editor.report(name).has_value(); }, 10000);
        return editor.report(name);
    }

    static TestEditor* first;
    static TestEditor* second;
};

TestEditor* WebViewOnDisplay::first = nullptr;
TestEditor* WebViewOnDisplay::second = nullptr;

TEST_F(WebViewOnDisplay, FixturePageChecksPass)
{
    for (const char* name : {"windowValuesBeforePageScripts", "userAgent", "nativeAnswers200WithTwoHeaders",
                             "emptyBodyForUnknownOrAbsentId", "lastItemWinsPlusKeptIdCaseAndHyphensIgnored",
                             "escapedJsonArrivesDecoded", "pageFilesRefuseEscapes", "foreignFrameHasNoNativeAccess",
                             "newWindowsLeaveThePageWhereItIs"})
    {
        const auto report = first->report(name);
        // A missing report ends the test, because the next line dereferences it.
        ASSERT_TRUE(report.has_value()) << name;
        EXPECT_TRUE(report->pass) << name << ": " << report->detail;
    }
    EXPECT_EQ(first->report("windowValuesBeforePageScripts")->detail, idText(first->browserId));
    // Any command that reaches the delegate is listed whatever its answer, so this shows that the
    // frame's call did not get through at all.
    EXPECT_FALSE(first->received("Test.fromIframe"));
    // Holds only while the page has been loaded once, so this test has to run before the one that
    // kills the helper.
    EXPECT_EQ(first->loads, 1);
}

TEST_F(WebViewOnDisplay, NewWindowsOpenInTheSystemBrowserOnly)
{
    // The URLs were collected while the suite was set up; nothing is opened here.
    const std::lock_guard lock(launchMutex);
    for (const char* url : {"https://example.com/opened", "https://example.com/followed"})
        EXPECT_NE(std::find(launchedUrls.begin(), launchedUrls.end(), url), launchedUrls.end()) << url;
    // A script navigating the page away is refused without a browser.
    EXPECT_EQ(std::find(launchedUrls.begin(), launchedUrls.end(), "https://example.com/navigated"), launchedUrls.end());
}

TEST_F(WebViewOnDisplay, TwoEditorsEachGetTheirOwnReplies)
{
    // The same script runs in both pages, so only the answering delegate can make the details
    // differ. Crossed replies would swap the two names.
    const std::string script = "native('Test.whoami').then((who) => report('whoami', true, who));";
    EXPECT_EQ(ask(*first, "whoami", script).value_or(Report{}).detail, "first");
    EXPECT_EQ(ask(*second, "whoami", script).value_or(Report{}).detail, "second");
    EXPECT_EQ(second->report("windowValuesBeforePageScripts").value_or(Report{}).detail, idText(second->browserId));
}

TEST_F(WebViewOnDisplay, ScriptsFromEightThreadsArriveIntactAndInOrder)
{
    // dump() turns the text into a quoted, escaped literal that can be pasted into the script.
    // Quotes, a backslash, multi-byte UTF-8 and a closing script tag are what careless quoting
    // would damage.
    const std::string payload = nlohmann::json("it's \"quoted\" \\ back\xc3\xbc\xe2\x82\xac </script>").dump();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &payload] {
            for (int i = 0; i < 100; ++i)
                first->view.evaluateScript("window.__rec(" + std::to_string(t) + ", " + std::to_string(i) + ", "
                                           + payload + ");");
        });
    // The main thread blocks here without pumping, so evaluateScript must not wait for the message
    // thread. Joining first also puts the check behind all 8 * 100 = 800 calls.
    for (auto& thread : threads)
        thread.join();
    const auto report = ask(*first, "scriptsInOrder", "window.__checkOrder(8, 100, " + payload + ");");
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->pass) << report->detail;
}

TEST_F(WebViewOnDisplay, HidingAndShowingKeepThePage)
{
    // __state lives in the page's own script, so an equal value afterwards, together with an
    // unchanged load count, shows that the page was kept and not loaded again.
    const auto before = ask(*first, "state", "report('state', true, window.__state);");
    ASSERT_TRUE(before.has_value());
    const int loads = first->loads;
    first->view.setVisible(false);
    pumpFor(400);
    first->view.setVisible(true);
    pumpFor(400);
    const auto after = ask(*first, "state", "report('state', true, window.__state);");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->detail, before->detail);
    EXPECT_EQ(first->loads, loads);
}

TEST_F(WebViewOnDisplay, CopyIdCopiesAndOtherIdsDoNothing)
{
    auto& view = first->view;
    const std::string selectSource = "const s = document.getElementById('src'); s.focus(); s.select();";
    const std::string focusTarget = "const d = document.getElementById('dst'); d.value = ''; d.focus();";
    const std::string readTarget = "report('pasted', true, document.getElementById('dst').value);";

    // The braces give the script's const names a block of their own; without them the second round
    // would declare s again in the same scope and fail.
    view.evaluateScript("{ " + selectSource + " }");
    // These steps report nothing that could be waited for, so fixed pauses let each take effect
    // before the next.
    pumpFor(200);
    view.handleJuceCommandMessage(0x1004);
    pumpFor(300);
    view.evaluateScript("{ " + focusTarget + " }");
    pumpFor(200);
    view.handleJuceCommandMessage(0x1005);
    pumpFor(300);
    EXPECT_EQ(ask(*first, "pasted", readTarget).value_or(Report{}).detail, "copied-text");

    // Second round: the source now holds other text, and 0x1002 is sent in place of 0x1004. The
    // target is emptied before 0x1005, so finding "copied-text" again means the clipboard was left
    // alone.
    view.evaluateScript("{ document.getElementById('src').value = 'not-copied'; " + selectSource + " }");
    pumpFor(200);
    view.handleJuceCommandMessage(0x1002);
    pumpFor(300);
    view.evaluateScript("{ " + focusTarget + " }");
    pumpFor(200);
    view.handleJuceCommandMessage(0x1005);
    pumpFor(300);
    EXPECT_EQ(ask(*first, "pasted", readTarget).value_or(Report{}).detail, "copied-text");
}

TEST_F(WebViewOnDisplay, WindowActivationReachesTheEditorAsFocus)
{
    auto activate = [](juce::Component& c) {
        juce::ChildProcess xdotool;
        // The native handle carries the X window's id, which xdotool expects as a decimal number.
        const auto window = juce::String(static_cast<juce::uint64>(reinterpret_cast<juce::pointer_sized_uint>(
            c.getPeer()->getNativeHandle())));
        ASSERT_TRUE(xdotool.start(juce::StringArray{"xdotool", "windowactivate", "--sync", window}));
        xdotool.waitForProcessToFinish(5000);
        pumpFor(500);
    };
    // Starts from the second window, so that activating the first is a real change of focus.
    activate(*second);
    const int gains = first->focusGains, losses = first->focusLosses;
    activate(*first);
    EXPECT_GT(first->focusGains, gains);
    activate(*second);
    EXPECT_GT(first->focusLosses, losses);

    // While the web view is hidden nothing reaches the chain.
    first->view.setVisible(false);
    // The second window is active at this point, so with the view shown the next call would count
    // as a gain.
    const int hiddenGains = first->focusGains;
    activate(*first);
    activate(*second);
    EXPECT_EQ(first->focusGains, hiddenGains);
    // The editors are shared, so the view is shown again for the tests that follow.
    first->view.setVisible(true);
}

TEST_F(WebViewOnDisplay, AKilledHelperIsStartedAgainAndThePageComesBack)
{
    const int pid = first->view.getComponent()->getViewProcessId();
    ASSERT_GT(pid, 0);
    const int checks = first->checksDone;
    // The old report is dropped and the counter noted before the kill, so what is read at the end
    // can only come from the page that was loaded again.
    first->forget("windowValuesBeforePageScripts");
    // SIGKILL cannot be caught, so the helper gets no chance to say goodbye or tidy up.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(pumpUntil([&] { return first->checksDone > checks; }, 60000));
    const int next = first->view.getComponent()->getViewProcessId();
    EXPECT_GT(next, 0);
    EXPECT_NE(next, pid);
    EXPECT_TRUE(first->report("windowValuesBeforePageScripts").value_or(Report{}).pass);
}

} // namespace
} // namespace qv

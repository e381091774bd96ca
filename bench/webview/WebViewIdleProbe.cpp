// Opens one editor's web view on the fixture page, lets it settle, then
// measures the CPU time the whole web view costs while idle: this process
// (message loop, socket reader, writer thread) plus the helper and the
// WebKit processes under it. Prints the share of one core.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WebComponentWebview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

struct Editor : juce::Component, qv::IWebviewDelegate
{
    Editor() : view(juce::Uuid())
    {
        setSize(1440, 900);
        view.setDelegte(this);
    }
    void onPageLoaded(const qv::IWebview*, const std::string&) override { loaded = true; }
    std::string executeNativeCommand(const std::string&, const std::string&) override { return "null"; }
    qv::WebComponentWebview view;
    bool loaded = false;
};

// utime + stime of every process in the tree under root, in clock ticks.
long long treeTicks(pid_t root)
{
    if (root < 0)
    {
        // This process alone.
        std::ifstream in("/proc/self/stat");
        std::string line;
        std::getline(in, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long long value = 0, utime = 0, stime = 0;
        fields >> state;
        for (int i = 0; i < 10; ++i)
            fields >> value;
        fields >> utime >> stime;
        return utime + stime;
    }
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, long long> ticks;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc))
    {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (! std::getline(in, line))
            continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long long ppid = 0, skip = 0, utime = 0, stime = 0;
        fields >> state >> ppid;
        for (int i = 0; i < 9; ++i)
            fields >> skip;
        fields >> utime >> stime;
        parent[pid] = static_cast<pid_t>(ppid);
        ticks[pid] = utime + stime;
    }
    closedir(proc);
    long long total = 0;
    for (const auto& [pid, t] : ticks)
        for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
            if (p == root)
            {
                total += t;
                break;
            }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    juce::ScopedJuceInitialiser_GUI gui;
    // Not a JUCEApplication: without a handler of our own, Xlib exits on the
    // first harmless error (a bare Xvfb has no window manager).
    if (auto* windowing = juce::XWindowSystem::getInstance(); windowing != nullptr && windowing->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler(ignoreXErrors);
    qv::WebComponentWebview::setHelperExecutable(LUMORA_WEBVIEW_HELPER);
    Editor editor;
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    // The fixture page's checks run once at load; the page is idle afterwards.
    editor.view.create(&editor, std::string("file://") + LUMORA_WEBVIEW_FIXTURE + "/page/index.html", true);
    auto* messages = juce::MessageManager::getInstance();
    for (int i = 0; i < 3000 && ! editor.loaded; ++i)
        messages->runDispatchLoopUntil(10);
    if (! editor.loaded)
    {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    messages->runDispatchLoopUntil(5000);

    // The message loop as a host runs it: blocked in poll until something
    // happens (runDispatchLoopUntil would wake every millisecond).
    const long long before = treeTicks(getpid());
    const long long ownBefore = treeTicks(-1);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Timer::callAfterDelay(seconds * 1000, [messages] { messages->stopDispatchLoop(); });
    messages->runDispatchLoop();
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const long long used = treeTicks(getpid()) - before;
    const long long own = treeTicks(-1) - ownBefore;
    const auto share = [elapsed](long long ticks) {
        return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
    };
    const double percent = share(used);
    std::printf("idle web view: %.2f %% of one core over %.1f s (plug-in side %.2f %%, helper and WebKit "
                "processes %.2f %%)\n",
                percent, elapsed, share(own), share(used - own));
    return percent < 2.0 ? 0 : 2;
}

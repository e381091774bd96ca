// The X11 error trap below needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HelperWebViewBackend.h"

#include "base/Log.h"
#include "core/ModulePath.h"

#include <unistd.h>

namespace qv {
static const log::Logger systemLogger{"system"};
namespace {

// Helper deaths right after start, in a row, before the component gives up
// and shows its fallback message.
constexpr int kMaxFailedStarts = 3;

// Xlib's default error handler exits the process. Touching the window of a
// helper that just died raises BadWindow, so every such call runs with
// errors swallowed.
class ScopedXErrorTrap
{
public:
    // The sync makes the server answer all earlier requests first, so errors they cause still
    // reach the old handler. Without a display the trap does nothing.
    ScopedXErrorTrap()
    {
        if (auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating())
            display = windowing->getDisplay();
        if (display != nullptr)
        {
            juce::X11Symbols::getInstance()->xSync(display, False);
            previous = juce::X11Symbols::getInstance()->xSetErrorHandler(ignore);
        }
    }
    // X requests are buffered and their errors arrive late. This sync brings in those of the
    // trapped calls while the ignoring handler is still installed; otherwise they would hit the
    // restored one.
    ~ScopedXErrorTrap()
    {
        if (display != nullptr)
        {
            juce::X11Symbols::getInstance()->xSync(display, False);
            juce::X11Symbols::getInstance()->xSetErrorHandler(previous);
        }
    }

private:
    static int ignore(::Display*, XErrorEvent*) { return 0; }
    ::Display* display = nullptr;
    // Xlib keeps one handler per process, so the old one is put back afterwards. Nested traps, as
    // when makeEmbedComponent() calls showEmbedComponent(), unwind in reverse order.
    XErrorHandler previous = nullptr;
};

bool haveDisplay()
{
    // Unlike the error trap, this creates the window system when there is none yet.
    auto* windowing = juce::XWindowSystem::getInstance();
    return windowing != nullptr && windowing->getDisplay() != nullptr;
}

// The texts are WebKitGTK's editing command names and must keep this exact spelling.
const char* editCommandName(EditAction action)
{
    switch (action)
    {
        case EditAction::cut: return "Cut";
        case EditAction::copy: return "Copy";
        case EditAction::paste: return "Paste";
        case EditAction::selectAll: return "SelectAll";
    }
    return "";
}

} // namespace

std::unique_ptr<WebViewBackend> createPlatformWebViewBackend(WebViewBackend::Client& client,
                                                             const WebViewBackendOptions& options)
{
    return std::make_unique<HelperWebViewBackend>(client, options);
}

std::string HelperWebViewBackend::defaultHelperExecutable()
{
    const auto folder = qv::moduleFolder();
    return folder.empty() ? "lumora-webview-helper" : (folder / "lumora-webview-helper").string();
}

HelperWebViewBackend::HelperWebViewBackend(Client& c, const WebViewBackendOptions& o) : client(c), options(o)
{
    // An opaque component promises JUCE to cover its whole area; paint() keeps that promise by
    // filling it before drawing text.
    holder.setOpaque(true);
    startHelper();
}

HelperWebViewBackend::~HelperWebViewBackend()
{
    // The dispatch loop below can still deliver a pending exit notice or restart timer; this flag
    // makes helperExited() and startHelper() return at once.
    closing = true;
    *alive = false;
    std::shared_ptr<HelperProcess> last;
    {
        // The process is only moved out under the lock and released after it, because its
        // destructor joins a thread and may wait for the child, while senders on other threads
        // need this mutex.
        const std::lock_guard lock(processMutex);
        last = std::move(process);
    }
    last.reset();
    // Requests still being answered may wait for the message thread.
    while (loaders.getNumJobs() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    dropEmbedComponent();
}

void HelperWebViewBackend::Holder::resized()
{
    for (auto* child : getChildren())
        child->setBounds(getLocalBounds());
}

void HelperWebViewBackend::Holder::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    if (message.isNotEmpty())
    {
        g.setColour(juce::Colours::white);
        g.setFont(16.0f);
        g.drawFittedText(message, getLocalBounds().reduced(24), juce::Justification::centred, 6);
    }
}

void HelperWebViewBackend::makeEmbedComponent()
{
    const ScopedXErrorTrap trap;
    // The component may take keyboard focus, but the foreign window may not resize it: its size
    // comes from the holder alone.
    embed = std::make_unique<juce::XEmbedComponent>(true, false);
    // Focus follows the window, not clicks routed through JUCE.
    embed->setInterceptsMouseClicks(false, false);
    embed->setBounds(holder.getLocalBounds());
    showEmbedComponent();
}

void HelperWebViewBackend::dropEmbedComponent()
{
    if (embed == nullptr)
        return;
    // The helper's window may already be gone when the component lets go of it, so the removal and
    // the destruction both run under the trap.
    const ScopedXErrorTrap trap;
    holder.removeChildComponent(embed.get());
    embed.reset();
}

void HelperWebViewBackend::showFallback(const juce::String& message)
{
    systemLogger.error("{}", message.toStdString());
    // The embedded window would cover the text, so it goes first. The message then stays until a
    // helper reports ready.
    dropEmbedComponent();
    holder.message = message;
    holder.repaint();
}

void HelperWebViewBackend::startHelper()
{
    if (closing)
        return;
    if (! haveDisplay())
        return showFallback("The page cannot be shown: there is no X11 display.");
    const std::string executable =
        options.helperExecutable.empty() ? defaultHelperExecutable() : options.helperExecutable;
    if (access(executable.c_str(), X_OK) != 0)
        return showFallback("The page cannot be shown: its helper program is missing (" + juce::String(executable)
                            + "). Please reinstall LUMORA.");

    dropEmbedComponent();
    // Made before the helper is started, because the init frame carries this component's host
    // window id. Each start gets a fresh component.
    makeEmbedComponent();
    helperReady = false;
    lastStart = juce::Time::getCurrentTime();

    // Callbacks arrive on the message thread; the backend may have gone, or
    // moved on to a newer helper, by then.
    auto self = std::make_shared<std::weak_ptr<HelperProcess>>();
    std::weak_ptr<bool> weakAlive = alive;
    // The callbacks need the process they belong to, which does not exist until this call returns,
    // so self is filled in afterwards. It is a weak pointer because a strong one would make the
    // process own itself and never be destroyed.
    auto next = std::make_shared<HelperProcess>(HelperProcess::Callbacks{
        [this, self, weakAlive](webview::Frame&& frame) {
            if (weakAlive.expired())
                return;
            if (auto p = self->lock())
                handleFrame(p, std::move(frame));
        },
        [this, self, weakAlive] {
            auto p = self->lock();
            // Posted instead of called, because finish() is still running inside the process
            // object, and helperExited() drops the backend's reference to it. The captured p keeps
            // the object alive until the posted call is done.
            juce::MessageManager::callAsync([this, p, weakAlive] {
                if (! weakAlive.expired())
                    helperExited(p);
            });
        }});
    *self = next;
    // process is set only after a successful start, so after a failure sendToHelper() finds none
    // and drops its messages.
    if (! next->start(executable))
        return showFallback("The page cannot be shown: its helper program does not start.");

    nlohmann::json init{{"t", "init"}, {"socket", static_cast<std::uint64_t>(embed->getHostWindowID())},
                        {"userAgent", options.userAgent}, {"scheme", options.scheme},
                        {"console", std::getenv("LUMORA_WEBVIEW_CONSOLE") != nullptr}};
    // These frames are queued before process is published below, so no frame from another thread
    // can get ahead of init.
    next->send(init);
    // A new helper knows nothing of its predecessor, so the last load and a hidden page are
    // repeated to it.
    if (lastLoad)
        next->send({{"t", "load"}, {"url", lastLoad->url}, {"scriptAllow", lastLoad->userScriptAllowPattern}},
                   lastLoad->userScript);
    if (! pageVisible)
        next->send({{"t", "visible"}, {"visible", false}});
    const std::lock_guard lock(processMutex);
    process = std::move(next);
}

void HelperWebViewBackend::helperExited(std::shared_ptr<HelperProcess> exited)
{
    {
        const std::lock_guard lock(processMutex);
        // The notice arrives late by design; one from a helper that is no longer the current one
        // must not start another.
        if (closing || exited == nullptr || process != exited)
            return;
        process.reset();
    }
    const bool diedEarly = ! helperReady;
    // Three deaths in a row before ready count 1, 2, 3, and the third shows the fallback. A helper
    // that had become ready sets the count to 0, so later deaths are followed by a restart however
    // often they happen.
    failedStarts = diedEarly ? failedStarts + 1 : 0;
    if (failedStarts >= kMaxFailedStarts)
        return showFallback("The page cannot be shown: its helper program stops at start (is WebKitGTK 4.1 "
                            "installed?). Please reinstall LUMORA.");
    systemLogger.warn("the web view helper ended; starting it again");
    // Close the dead window now: JUCE would touch it on the next resize.
    dropEmbedComponent();
    std::weak_ptr<bool> weakAlive = alive;
    // A helper that died before ready gets a longer pause, so a lasting fault does not turn into a
    // tight restart loop; one that had worked is replaced almost at once.
    juce::Timer::callAfterDelay(diedEarly ? 500 : 50, [this, weakAlive] {
        if (! weakAlive.expired())
            startHelper();
    });
}

// Runs on the message thread and sorts frames by type; unknown types are ignored. Missing header
// fields take the defaults given here. Answers go back to the helper that asked, not through
// sendToHelper(), since their ids mean nothing to a successor.
void HelperWebViewBackend::handleFrame(const std::shared_ptr<HelperProcess>& from, webview::Frame&& frame)
{
    const std::string type = frame.type();
    const auto& h = frame.header;
    if (type == "request")
    {
        SchemeRequest request;
        request.url = h.value("url", std::string{});
        request.method = h.value("method", std::string{"GET"});
        request.origin = h.value("origin", std::string{});
        request.userAgent = h.value("userAgent", std::string{});
        request.mainDocumentUrl = h.value("mainUrl", std::string{});
        request.fromOwnView = h.value("fromOwnView", false);
        request.body = std::move(frame.body);
        const auto id = h.value("id", std::uint64_t{0});
        std::weak_ptr<HelperProcess> weak = from;
        std::weak_ptr<bool> weakAlive = alive;
        // Requests are answered on the pool so that file reads and native commands do not hold up
        // the message thread. Replies may therefore leave out of order, and the id pairs each with
        // its request. The weak pointer lets a reply lapse when its helper has gone.
        loaders.addJob([this, request = std::move(request), id, weak, weakAlive] {
            if (weakAlive.expired())
                return;
            const SchemeResponse response = client.schemeRequest(request);
            if (auto p = weak.lock())
            {
                nlohmann::json headers = nlohmann::json::array();
                for (const auto& [name, value] : response.headers)
                    headers.push_back({name, value});
                p->send({{"t", "response"}, {"id", id}, {"status", response.status}, {"headers", headers}},
                        response.body);
            }
        });
    }
    else if (type == "navigate")
    {
        const bool allow = client.navigationRequested(h.value("url", std::string{}), h.value("linkClicked", false));
        from->send({{"t", "policy"}, {"id", h.value("id", std::uint64_t{0})}, {"allow", allow}});
    }
    else if (type == "newWindow")
        client.newWindowRequested(h.value("url", std::string{}));
    else if (type == "loaded")
        client.loadFinished(h.value("url", std::string{}));
    else if (type == "loadFailed")
        client.loadFailed(h.value("url", std::string{}), h.value("error", std::string{}));
    else if (type == "focus")
        client.activationChanged(h.value("active", false));
    else if (type == "ready")
    {
        // From here on a death counts as the loss of a working helper, not as a failed start.
        helperReady = true;
        failedStarts = 0;
        holder.message.clear();
    }
    else if (type == "error")
        systemLogger.error("web view helper: {}", h.value("message", std::string{}));
}

void HelperWebViewBackend::sendToHelper(const nlohmann::json& header, std::string_view body)
{
    std::shared_ptr<HelperProcess> current;
    {
        const std::lock_guard lock(processMutex);
        // The copied pointer keeps the process alive through send() even if helperExited() resets
        // the member meanwhile, and the lock is held just for the copy.
        current = process;
    }
    // While the helper restarts there is no page to take the message; the
    // new page starts from its load.
    if (current != nullptr)
        current->send(header, body);
}

void HelperWebViewBackend::load(const Load& next)
{
    // Stored before sending, so a load made while no helper runs is not lost: startHelper() sends
    // it to the next one.
    lastLoad = next;
    sendToHelper({{"t", "load"}, {"url", next.url}, {"scriptAllow", next.userScriptAllowPattern}}, next.userScript);
}

// The script travels as the frame's body. Unlike a load it is not remembered, so without a running
// helper it is dropped.
void HelperWebViewBackend::evaluateScript(std::string script) { sendToHelper({{"t", "eval"}}, script); }

void HelperWebViewBackend::reload() { sendToHelper({{"t", "reload"}}); }

void HelperWebViewBackend::edit(EditAction action) { sendToHelper({{"t", "edit"}, {"command", editCommandName(action)}}); }

void HelperWebViewBackend::setPageVisible(bool visible)
{
    // Kept for startHelper(), which repeats a hidden state to a new helper, and read by
    // showEmbedComponent() below, so it has to change first.
    pageVisible = visible;
    sendToHelper({{"t", "visible"}, {"visible", visible}});
    showEmbedComponent();
}

void HelperWebViewBackend::showEmbedComponent()
{
    // The X window that holds the helper's window stays mapped for as long
    // as the embedding component has a window, visible or not, and nothing
    // draws into it while the page is hidden: it would keep whatever was
    // last on the screen there (an alert closed over an editor without a
    // page). It leaves the window while the page is hidden, and the holder
    // paints that area itself.
    if (embed == nullptr)
        return;
    const ScopedXErrorTrap trap;
    // Checking the present parent makes repeated calls harmless. The bounds are set again because
    // Holder::resized() does not reach the component while it is detached.
    if (pageVisible && embed->getParentComponent() == nullptr) {
        holder.addAndMakeVisible(*embed);
        embed->setBounds(holder.getLocalBounds());
    } else if (!pageVisible && embed->getParentComponent() != nullptr)
        holder.removeChildComponent(embed.get());
}

int HelperWebViewBackend::processId() const
{
    // Gives -1 between a helper's exit and the next successful start.
    const std::lock_guard lock(processMutex);
    return process != nullptr ? process->pid() : -1;
}

juce::String HelperWebViewBackend::fallbackMessage() const { return holder.message; }

} // namespace qv

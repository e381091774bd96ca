/*
 * Sits between the platform backend and the subclass: goToURL turns an address into a Page and a
 * load, and backend events come back through the private Client methods, which convert the text
 * and call the virtual hooks. The Page is shared with the loading threads, so it is written and
 * copied under pageMutex. The methods that use the backend test it first, because closeBackend may
 * already have ended it.
 */
#include "WebBrowserComponent.h"

#include "ExternalBrowser.h"
#include "UrlParts.h"
#include "WebViewState.h"
#include "base/Log.h"

namespace qv {
static const log::Logger systemLogger{"system"};
namespace fs = std::filesystem;

WebBrowserComponent::WebBrowserComponent(const Options& options) : browserId(options.browserId)
{
    WebViewBackendOptions backendOptions;
    backendOptions.userAgent = options.userAgent.toStdString();
    backendOptions.scheme = privateScheme;
    backendOptions.helperExecutable = options.helperExecutable;
    backend = createPlatformWebViewBackend(*this, backendOptions);
    addAndMakeVisible(backend->viewComponent());
}

// Closed explicitly because page and pageMutex are declared after backend and would be destroyed
// before it, while a loading thread could still ask for the current page.
WebBrowserComponent::~WebBrowserComponent() { closeBackend(); }

void WebBrowserComponent::closeBackend()
{
    if (backend != nullptr)
    {
        // The view is reached through the backend, so it leaves the component while the backend
        // still exists. A second call finds null and does nothing, which lets a subclass close
        // early.
        removeChildComponent(&backend->viewComponent());
        backend.reset();
    }
}

std::string WebBrowserComponent::userScriptFor(const juce::Uuid& id)
{
    return "window.hostType = \"" + QvHostType.toStdString() + "\";" + "window.browserId = \""
           + id.toDashedString().toStdString() + "\";";
}

// The steps depend on their order: the address is checked and translated, the new page is
// published, and only then does the backend load. An empty or refused address returns before
// anything changes, so the current page stays.
void WebBrowserComponent::goToURL(const juce::String& urlText, const juce::StringArray*, const juce::MemoryBlock*)
{
    if (backend == nullptr)
        return;
    const std::string url = urlText.toStdString();
    if (urlText.startsWithIgnoreCase("javascript:"))
    {
        // 11 is the length of "javascript:". The script runs in the current page, whose origin and
        // folder remain.
        evaluateScript(urlText.substring(11));
        return;
    }
    if (url.empty())
        return;

    // Stays empty for "about:blank", which thereby withdraws the former page's origin and folder.
    Page next;
    std::string loadUrl;
    const auto parts = url::split(url);
    if (url == "about:blank")
        loadUrl = url;
    else if (parts && parts->scheme == "file")
    {
        // The address holds the path as it is, blanks included; a percent
        // escape is decoded only when the path as written names nothing.
        std::string path = url.substr(5);
        // Drops an authority: "///a/b.html" becomes "/a/b.html", "//host/a" becomes "/a", and
        // "//host" becomes empty.
        if (path.rfind("//", 0) == 0)
            path = path.substr(path.find('/', 2) == std::string::npos ? path.size() : path.find('/', 2));
        // Cuts at whichever comes first; npos is the largest value, so a missing mark never wins,
        // and with neither the whole path remains.
        path = path.substr(0, std::min(path.find('?'), path.find('#')));
        fs::path file(path);
        std::error_code error;
        if (! fs::exists(file, error))
            if (const auto decoded = url::percentDecode(path))
                file = *decoded;
        next.origin = folderPageOrigin;
        next.folder = file.parent_path();
        loadUrl = std::string(folderPageOrigin) + "/" + url::percentEncodePath(file.filename().string());
        if (parts->hasQuery)
            loadUrl += "?" + parts->query;
        if (! parts->fragment.empty())
            loadUrl += "#" + parts->fragment;
    }
    else if (parts && (parts->scheme == "http" || parts->scheme == "https") && url::isLoopbackHost(parts->host))
    {
        // The folder stays empty, as the web server delivers the files itself.
        next.origin = url::originOf(url);
        loadUrl = url;
    }
    else
    {
        systemLogger.warn("page address refused (only file and loopback addresses load): {}", url);
        return;
    }

    {
        // Published before the load starts, because navigation checks and scheme requests of the
        // new page compare against it. The lock ends before the backend is called, since a
        // callback reading currentPage would otherwise block on the same mutex.
        const std::lock_guard lock(pageMutex);
        page = next;
    }
    WebViewBackend::Load load;
    load.url = loadUrl;
    if (! next.origin.empty())
    {
        load.userScript = userScriptFor(browserId);
        load.userScriptAllowPattern = next.origin + "/*";
    }
    backend->load(load);
}

void WebBrowserComponent::refresh()
{
    if (backend != nullptr)
        backend->reload();
}

void WebBrowserComponent::evaluateScript(const juce::String& script)
{
    if (backend != nullptr)
        backend->evaluateScript(script.toStdString());
}

void WebBrowserComponent::performCut() { if (backend != nullptr) backend->edit(EditAction::cut); }
void WebBrowserComponent::performCopy() { if (backend != nullptr) backend->edit(EditAction::copy); }
void WebBrowserComponent::performPaste() { if (backend != nullptr) backend->edit(EditAction::paste); }
void WebBrowserComponent::performSelectAll() { if (backend != nullptr) backend->edit(EditAction::selectAll); }

// WebComponentWebview posts the ids here through postCommandMessage, so the action runs later, on
// the message thread.
void WebBrowserComponent::handleCommandMessage(int commandId)
{
    switch (commandId)
    {
        case juce::StandardApplicationCommandIDs::cut: performCut(); break;
        case juce::StandardApplicationCommandIDs::copy: performCopy(); break;
        case juce::StandardApplicationCommandIDs::paste: performPaste(); break;
        case juce::StandardApplicationCommandIDs::selectAll: performSelectAll(); break;
        default: break;
    }
}

bool WebBrowserComponent::pageAboutToLoad(const juce::String&) { return true; }
void WebBrowserComponent::pageFinishedLoading(const juce::String&) {}
void WebBrowserComponent::newWindowAttemptingToLoad(const juce::String&) {}
void WebBrowserComponent::pageActivationChanged(bool) {}

bool WebBrowserComponent::pageLoadHadNetworkError(const juce::String& errorInfo)
{
    systemLogger.warn("page load failed: {}", errorInfo.toStdString());
    return true;
}

std::string WebBrowserComponent::executeNativeCommand(const juce::String&, const juce::String&) { return {}; }

// Returns a copy, so the caller can go on using it without the lock while goToURL sets another
// page.
WebBrowserComponent::Page WebBrowserComponent::currentPage() const
{
    const std::lock_guard lock(pageMutex);
    return page;
}

void WebBrowserComponent::resized()
{
    // The view fills the component, so its position is relative to it and always starts at 0, 0.
    if (backend != nullptr)
        backend->viewComponent().setBounds(getLocalBounds());
}

void WebBrowserComponent::visibilityChanged()
{
    // The page itself stays loaded; only its window follows the component.
    if (backend != nullptr)
        backend->setPageVisible(isVisible());
}

void WebBrowserComponent::parentHierarchyChanged() {}

SchemeResponse WebBrowserComponent::handleSchemeRequest(const SchemeRequest&)
{
    SchemeResponse response;
    response.status = 404;
    return response;
}

SchemeResponse WebBrowserComponent::schemeRequest(const SchemeRequest& request) { return handleSchemeRequest(request); }

bool WebBrowserComponent::navigationRequested(const std::string& url, bool linkClicked)
{
    const auto text = juce::String::fromUTF8(url.c_str());
    if (pageAboutToLoad(text))
        return true;
    // A followed link that may not load here leaves for the system browser.
    if (linkClicked)
        newWindowAttemptingToLoad(text);
    return false;
}

void WebBrowserComponent::newWindowRequested(const std::string& url)
{
    newWindowAttemptingToLoad(juce::String::fromUTF8(url.c_str()));
}

void WebBrowserComponent::loadFinished(const std::string& url) { pageFinishedLoading(juce::String::fromUTF8(url.c_str())); }

void WebBrowserComponent::loadFailed(const std::string& url, const std::string& error)
{
    // The hook takes a single text, so address and error are joined; its result is not used.
    pageLoadHadNetworkError(juce::String::fromUTF8((url + ": " + error).c_str()));
}

void WebBrowserComponent::activationChanged(bool active) { pageActivationChanged(active); }

} // namespace qv

/*
 * Routes what the backend reports: finished loads and commands go to the owner, scheme loads to
 * the command or file handler, activation to the notifier registered under the browser id. The
 * page's origin, read as a copy through currentPage, decides which navigations stay and is handed
 * to both scheme handlers. WebComponentWebview::create fills the registries, the destructor takes
 * this component's entries out, and browserMappingMutex guards both.
 */
#include "QvWebBrowserComponent.h"

#include "ExternalBrowser.h"
#include "NativeCommandURLProtocol.h"
#include "PageResourceURLProtocol.h"
#include "QvWindowFocusNotifier.h"
#include "UrlParts.h"
#include "WebComponentWebview.h"
#include "WebViewState.h"

namespace qv {

QvWebBrowserComponent::QvWebBrowserComponent(const Options& options, WebComponentWebview* o, bool isMain)
    : WebBrowserComponent(options), owner(o), main(isMain)
{
}

// Entries are moved out under the mutex but disposed of after it is released, because detach may
// wait for a command that itself needs the mutex. closeBackend has to run in this body: once it
// ends, backend callbacks would no longer reach the overrides of this class.
QvWebBrowserComponent::~QvWebBrowserComponent()
{
    std::shared_ptr<BrowserLink> link;
    std::unique_ptr<QvWindowFocusNotifier> notifier;
    {
        const std::lock_guard lock(browserMappingMutex);
        // Only an entry that still refers to this component is removed; one registered later under
        // the same id stays.
        if (const auto it = openedQvBrowsers.find(getBrowserId()); it != openedQvBrowsers.end() && it->second->refersTo(this))
        {
            link = it->second;
            openedQvBrowsers.erase(it);
        }
        if (const auto it = openedQvNotifiers.find(getBrowserId()); it != openedQvNotifiers.end())
        {
            notifier = std::move(it->second);
            openedQvNotifiers.erase(it);
        }
    }
    // Outside the mutex: a command may still be running on this component.
    if (link != nullptr)
        link->detach();
    notifier.reset();
    closeBackend();
}

void QvWebBrowserComponent::pageFinishedLoading(const juce::String& url)
{
    if (owner != nullptr)
        owner->pageFinishedLoading(url.toStdString());
}

void QvWebBrowserComponent::newWindowAttemptingToLoad(const juce::String& url)
{
    external_browser::open(url.toStdString());
}

std::string QvWebBrowserComponent::executeNativeCommand(const juce::String& cmd, const juce::String& p)
{
    if (owner == nullptr)
        return {};
    return owner->executeNativeCommand(cmd.toStdString(), p.toStdString());
}

bool QvWebBrowserComponent::pageAboutToLoad(const juce::String& newURL)
{
    const std::string url = newURL.toStdString();
    // These documents have no origin to compare, so they are let through by their address.
    if (url == "about:blank" || url == "about:srcdoc" || newURL.startsWithIgnoreCase("data:"))
        return true;
    const std::string origin = currentPage().origin;
    return ! origin.empty() && url::originOf(url) == origin;
}

SchemeResponse QvWebBrowserComponent::handleSchemeRequest(const SchemeRequest& request)
{
    const Page page = currentPage();
    // Commands are tested first, so a web view that is not main can still run them.
    if (NativeCommandURLProtocol::canInitWithRequest(request.url))
        return NativeCommandURLProtocol::startLoading(request, *this, page.origin);
    // Only a main web view serves the page's files.
    if (main)
        return PageResourceURLProtocol::startLoading(request, {page.origin, page.folder});
    return WebBrowserComponent::handleSchemeRequest(request);
}

void QvWebBrowserComponent::pageActivationChanged(bool active)
{
    QvWindowFocusNotifier* notifier = nullptr;
    {
        const std::lock_guard lock(browserMappingMutex);
        if (const auto it = openedQvNotifiers.find(getBrowserId()); it != openedQvNotifiers.end())
            notifier = it->second.get();
    }
    // Notifiers are made and destroyed on the message thread, as this runs.
    if (notifier != nullptr)
        notifier->pageActivationChanged(active);
}

} // namespace qv

/*
 * Owns one browser component and passes calls to it and events from it to the delegate. create
 * builds the component, registers it under the browser id and then starts the first load; until
 * then the forwarding methods do nothing. The helper path is shared by the process and guarded by
 * helperMutex.
 */
#include "WebComponentWebview.h"

#include "QvWindowFocusNotifier.h"
#include "WebViewState.h"

namespace qv {
namespace {

std::mutex helperMutex;
std::string helperExecutable;

} // namespace

void WebComponentWebview::setHelperExecutable(const std::string& path)
{
    // Takes effect for components created afterwards; create copies the path into the options.
    const std::lock_guard lock(helperMutex);
    helperExecutable = path;
}

WebComponentWebview::~WebComponentWebview()
{
    // Loading the blank page first clears the page's origin and folder, so late scheme requests no
    // longer find them.
    if (component != nullptr)
        component->goToURL("about:blank");
    // Destroyed in this body because the component calls back into this object, whose members must
    // still be alive then.
    component.reset();
}

void WebComponentWebview::create(juce::Component* parent, const std::string& url, bool isMain)
{
    WebBrowserComponent::Options options;
    options.browserId = browserId;
    options.userAgent = qvUserAgent;
    options.keepsPageLoadedWhenBrowserIsHidden = true;
    {
        const std::lock_guard lock(helperMutex);
        options.helperExecutable = helperExecutable;
    }
    auto next = std::make_unique<QvWebBrowserComponent>(options, this, isMain);

    {
        // Registration comes before goToURL, so a command sent early by the page can already find
        // its component. Only a main web view enters the browser registry, but every component
        // gets a focus notifier.
        const std::lock_guard lock(browserMappingMutex);
        if (isMain)
            openedQvBrowsers[options.browserId] = std::make_shared<BrowserLink>(next.get());
        openedQvNotifiers[options.browserId] = std::make_unique<QvWindowFocusNotifier>(next.get());
    }

    component = std::move(next);
    component->setVisible(true);
    // Without a parent the component keeps no size until resize is called. addChildComponent
    // leaves visibility alone, which is why it was set above.
    if (parent != nullptr)
    {
        parent->addChildComponent(*component);
        component->setBounds(0, 0, parent->getWidth(), parent->getHeight());
    }
    component->goToURL(juce::String::fromUTF8(url.c_str()));
}

void WebComponentWebview::resize(int width, int height)
{
    // The position is read back and kept; only the size changes.
    if (component != nullptr)
        component->setBounds(component->getX(), component->getY(), width, height);
}

void WebComponentWebview::evaluateScript(const std::string& script)
{
    if (component != nullptr)
        component->evaluateScript(juce::String::fromUTF8(script.c_str()));
}

// Null is accepted: finished loads are then dropped and commands answer with the empty text.
void WebComponentWebview::setDelegte(IWebviewDelegate* d) { webviewDelegate = d; }

void WebComponentWebview::reload()
{
    if (component != nullptr)
        component->refresh();
}

void WebComponentWebview::repaint()
{
    if (component != nullptr)
        component->repaint();
}

void WebComponentWebview::setVisible(bool visible)
{
    if (component != nullptr)
        component->setVisible(visible);
}

void WebComponentWebview::handleJuceCommandMessage(int commandId)
{
    // Posted rather than called, so this returns before the edit action runs; JUCE drops the
    // message if the component is deleted first.
    if (component != nullptr)
        component->postCommandMessage(commandId);
}

void WebComponentWebview::pageFinishedLoading(const std::string& url)
{
    if (webviewDelegate != nullptr)
        webviewDelegate->onPageLoaded(this, url);
}

std::string WebComponentWebview::executeNativeCommand(const std::string& cmd, const std::string& param)
{
    return webviewDelegate != nullptr ? webviewDelegate->executeNativeCommand(cmd, param) : std::string{};
}

} // namespace qv

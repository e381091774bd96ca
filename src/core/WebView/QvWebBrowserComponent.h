#pragma once
// The editor's web browser component: it forwards finished loads and native
// commands to the web view that owns it, serves the page's files, keeps
// navigation on the page's own origin and sends new windows to the system
// browser.
#include "WebBrowserComponent.h"

namespace qv {

class WebComponentWebview;

class QvWebBrowserComponent : public WebBrowserComponent
{
public:
    QvWebBrowserComponent(const Options& options, WebComponentWebview* owner, bool isMain);
    // Leaves the registries, waits for commands still running on it, then
    // stops the page.
    ~QvWebBrowserComponent() override;

    void pageFinishedLoading(const juce::String& url) override;
    void newWindowAttemptingToLoad(const juce::String& url) override;
    std::string executeNativeCommand(const juce::String& cmd, const juce::String& p) override;
    // The page's own origin (and empty or inline frames) load here; nothing else.
    bool pageAboutToLoad(const juce::String& newURL) override;

    bool isMain() const { return main; }
    WebComponentWebview* getOwner() const { return owner; }

protected:
    SchemeResponse handleSchemeRequest(const SchemeRequest& request) override;
    void pageActivationChanged(bool active) override;

private:
    WebComponentWebview* const owner;
    const bool main;
};

} // namespace qv

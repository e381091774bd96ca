#pragma once
// The web view the editor drives, and the callbacks it receives.
#include <string>

namespace juce {
class Component;
}

namespace qv {

class IWebview;

class IWebviewDelegate
{
public:
    virtual ~IWebviewDelegate() = default;
    // Message thread: the page has finished loading.
    virtual void onPageLoaded(const IWebview* webview, const std::string& url) = 0;
    // A loading thread: runs one native command and returns its reply text.
    virtual std::string executeNativeCommand(const std::string& cmd, const std::string& param) = 0;
};

class IWebview
{
public:
    virtual ~IWebview() = default;
    virtual void create(juce::Component* parent, const std::string& url, bool isMain) = 0;
    virtual void resize(int width, int height) = 0;
    // Any thread; never waits for the message thread or the page.
    virtual void evaluateScript(const std::string& script) = 0;
    virtual void setDelegte(IWebviewDelegate* delegate) = 0;
    virtual void reload() = 0;
    virtual void repaint() = 0;
    virtual IWebviewDelegate* delegate() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void handleJuceCommandMessage(int commandId) = 0;
};

} // namespace qv

#pragma once
// IWebview on the web browser component: the editor's one web view.
#include "IWebview.h"
#include "QvWebBrowserComponent.h"

#include <memory>

namespace qv {

class WebComponentWebview : public IWebview
{
public:
    // browserId names this view to its page and to native requests: the
    // editor passes its own.
    explicit WebComponentWebview(const juce::Uuid& browserId = {}) : browserId(browserId) {}
    // Loads "about:blank" (ending the page and its scripts), then deletes the
    // component.
    ~WebComponentWebview() override;

    // Builds, registers and places the component in parent (sized to it),
    // then loads url. Called once.
    void create(juce::Component* parent, const std::string& url, bool isMain) override;
    void resize(int width, int height) override;
    void evaluateScript(const std::string& script) override;
    void setDelegte(IWebviewDelegate* delegate) override;
    void reload() override;
    void repaint() override;
    IWebviewDelegate* delegate() override { return webviewDelegate; }
    void setVisible(bool visible) override;
    void handleJuceCommandMessage(int commandId) override;

    QvWebBrowserComponent* getComponent() const { return component.get(); }

    // For the component: report to the delegate.
    void pageFinishedLoading(const std::string& url);
    std::string executeNativeCommand(const std::string& cmd, const std::string& param);

    // The helper executable, when not the one beside the plug-in's binary.
    static void setHelperExecutable(const std::string& path);

private:
    const juce::Uuid browserId;
    std::unique_ptr<QvWebBrowserComponent> component;
    IWebviewDelegate* webviewDelegate = nullptr;
};

} // namespace qv

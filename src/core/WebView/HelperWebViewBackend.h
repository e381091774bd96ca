#pragma once
// The Linux web view: the page runs in our helper executable (GTK 3 and
// WebKit2GTK) and is embedded with juce::XEmbedComponent. The helper dies
// with the plug-in, is started again when it dies, and when it cannot run the
// component shows why instead.
#include "HelperProcess.h"
#include "WebViewBackend.h"

#include <juce_core/juce_core.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <mutex>
#include <optional>

namespace qv {

class HelperWebViewBackend final : public WebViewBackend
{
public:
    HelperWebViewBackend(Client& client, const WebViewBackendOptions& options);
    ~HelperWebViewBackend() override;

    juce::Component& viewComponent() override { return holder; }
    void load(const Load& load) override;
    void evaluateScript(std::string script) override;
    void reload() override;
    void edit(EditAction action) override;
    void setPageVisible(bool visible) override;

    int processId() const override;
    // The text shown instead of the page, empty while the page can show.
    juce::String fallbackMessage() const;

    // The helper beside the binary that holds this code.
    static std::string defaultHelperExecutable();

private:
    class Holder : public juce::Component
    {
    public:
        void resized() override;
        void paint(juce::Graphics& g) override;
        juce::String message;
    };

    void startHelper();
    void helperExited(std::shared_ptr<HelperProcess> process);
    void handleFrame(const std::shared_ptr<HelperProcess>& process, webview::Frame&& frame);
    void sendToHelper(const nlohmann::json& header, std::string_view body = {});
    void showFallback(const juce::String& message);
    void makeEmbedComponent();
    void dropEmbedComponent();
    void showEmbedComponent();

    Client& client;
    const WebViewBackendOptions options;
    Holder holder;
    std::unique_ptr<juce::XEmbedComponent> embed;

    mutable std::mutex processMutex; // guards process for senders on other threads
    std::shared_ptr<HelperProcess> process;
    std::optional<Load> lastLoad;
    bool pageVisible = true;
    bool helperReady = false;
    int failedStarts = 0;
    juce::Time lastStart;
    bool closing = false;

    juce::ThreadPool loaders{4};
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace qv

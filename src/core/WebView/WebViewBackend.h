#pragma once
// What the web browser component needs of a platform's web view, and what the
// platform's view hands back. The component keeps every decision (which
// requests are answered, which navigations stay, what a new window does);
// a backend only shows the page and carries messages. On Linux the backend is
// a helper process embedded through XEmbed (HelperWebViewBackend); another
// platform's view plugs in here.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// A load the page made on the component's private scheme.
struct SchemeRequest
{
    std::string url;
    std::string method = "GET";
    std::string origin;          // the request's Origin header, empty when it had none
    std::string userAgent;       // the request's User-Agent header
    std::string mainDocumentUrl; // what the view's main frame shows
    bool fromOwnView = true;     // false when another view made the request
    std::string body;
};

struct SchemeResponse
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

enum class EditAction { cut, copy, paste, selectAll };

class WebViewBackend
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // On a loading thread; several may run at once.
        virtual SchemeResponse schemeRequest(const SchemeRequest& request) = 0;
        // The rest on the message thread.
        virtual bool navigationRequested(const std::string& url, bool linkClicked) = 0;
        virtual void newWindowRequested(const std::string& url) = 0;
        virtual void loadFinished(const std::string& url) = 0;
        virtual void loadFailed(const std::string& url, const std::string& error) = 0;
        virtual void activationChanged(bool active) = 0;
    };

    // What a load needs besides the URL: the user script and the pattern of
    // the documents it may enter.
    struct Load
    {
        std::string url;
        std::string userScript;
        std::string userScriptAllowPattern;
    };

    virtual ~WebViewBackend() = default;

    // The component that shows the page (or why it cannot be shown).
    virtual juce::Component& viewComponent() = 0;
    virtual void load(const Load& load) = 0;
    // Any thread; hands the script over and returns without waiting for the
    // message thread or the page.
    virtual void evaluateScript(std::string script) = 0;
    virtual void reload() = 0;
    virtual void edit(EditAction action) = 0;
    virtual void setPageVisible(bool visible) = 0;
    // The process showing the page, -1 when none runs apart.
    virtual int processId() const { return -1; }
};

struct WebViewBackendOptions
{
    std::string userAgent;
    std::string scheme;
    // Empty: the helper beside the plug-in's binary.
    std::string helperExecutable;
};

std::unique_ptr<WebViewBackend> createPlatformWebViewBackend(WebViewBackend::Client& client,
                                                             const WebViewBackendOptions& options);

} // namespace qv

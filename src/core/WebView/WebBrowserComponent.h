#pragma once
// The web browser component the editor's web view is built on: a JUCE
// component showing one page through the platform's web view backend, with
// what the system needs beyond a plain browser: a hook through which native
// commands of the page reach the subclass, script evaluation from any thread,
// the edit actions behind JUCE's standard command ids, and a page that stays
// loaded while the component is hidden or moved.
//
// Pages come from a folder (a "file:" address, served on the private scheme
// under one fixed origin) or, for development, from a loopback web server.
#include "WebViewBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace qv {

class WebBrowserComponent : public juce::Component, private WebViewBackend::Client
{
public:
    struct Options
    {
        juce::Uuid browserId;
        juce::String userAgent;
        bool keepsPageLoadedWhenBrowserIsHidden = true;
        // Empty: the helper executable beside the plug-in's binary.
        std::string helperExecutable;
    };

    // The private scheme and the origin pages from a folder get.
    static constexpr const char* privateScheme = "qvnative";
    static constexpr const char* folderPageOrigin = "qvnative://page";

    explicit WebBrowserComponent(const Options& options);
    ~WebBrowserComponent() override;

    // "javascript:" texts are evaluated; "file:" addresses load the file from
    // its folder; http and https load only from a loopback address; anything
    // else is refused and logged. Headers and post data are not used.
    void goToURL(const juce::String& url, const juce::StringArray* headers = nullptr,
                 const juce::MemoryBlock* postData = nullptr);
    void refresh();

    // Any thread. Hands the script to the page and returns; scripts from one
    // thread reach the page in the order they were handed over.
    void evaluateScript(const juce::String& script);

    void performCut();
    void performCopy();
    void performPaste();
    void performSelectAll();

    // 0x1003 cut, 0x1004 copy, 0x1005 paste, 0x1006 select-all; others ignored.
    void handleCommandMessage(int commandId) override;

    // Called before each navigation; it goes ahead when this returns true.
    virtual bool pageAboutToLoad(const juce::String& newURL);
    virtual void pageFinishedLoading(const juce::String& url);
    // Returns whether the failure matters to the subclass; only logged here.
    virtual bool pageLoadHadNetworkError(const juce::String& errorInfo);
    // The page asked for a new window (or followed a link away from itself);
    // no window opens inside the component.
    virtual void newWindowAttemptingToLoad(const juce::String& newURL);
    // A native command of the page; the empty text unless a subclass answers.
    virtual std::string executeNativeCommand(const juce::String& cmd, const juce::String& p);

    const juce::Uuid& getBrowserId() const { return browserId; }
    // The process that shows the page (the Linux helper), -1 when none.
    int getViewProcessId() const { return backend != nullptr ? backend->processId() : -1; }

    // What the current page is served from; any thread.
    struct Page
    {
        std::string origin;            // empty while no trusted page is set
        std::filesystem::path folder;  // empty for a page from a web server
    };
    Page currentPage() const;

    // The page's user script: the host type and the browser id, set before
    // any script of the page runs.
    static std::string userScriptFor(const juce::Uuid& browserId);

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

protected:
    // A load on the private scheme, on a loading thread; 404 unless a
    // subclass serves it.
    virtual SchemeResponse handleSchemeRequest(const SchemeRequest& request);
    // The page's window became active or inactive.
    virtual void pageActivationChanged(bool active);

    // Stops the backend: no request, navigation or event reaches this object
    // afterwards. A subclass calls it first in its destructor.
    void closeBackend();

private:
    SchemeResponse schemeRequest(const SchemeRequest& request) override;
    bool navigationRequested(const std::string& url, bool linkClicked) override;
    void newWindowRequested(const std::string& url) override;
    void loadFinished(const std::string& url) override;
    void loadFailed(const std::string& url, const std::string& error) override;
    void activationChanged(bool active) override;

    const juce::Uuid browserId;
    std::unique_ptr<WebViewBackend> backend;
    mutable std::mutex pageMutex;
    Page page;
};

} // namespace qv

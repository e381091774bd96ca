#pragma once
// Process-wide web view state: the browsers the native-command protocol can
// reach by browser id, the window-focus notifiers beside them, the mutex that
// guards both maps, and the texts every page receives.
#include <juce_core/juce_core.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace qv {

class QvWebBrowserComponent;
class QvWindowFocusNotifier;

// Lets a request use a browser it found in the registry after the registry's
// mutex is released, and lets the browser's destruction wait until no
// request uses it any more.
class BrowserLink
{
public:
    explicit BrowserLink(QvWebBrowserComponent* browser) : browser(browser) {}

    // Runs fn(browser) unless the browser is gone; false when it is.
    template <class Fn>
    bool use(Fn&& fn)
    {
        {
            const std::lock_guard lock(mutex);
            if (browser == nullptr)
                return false;
            ++running;
        }
        struct Done
        {
            BrowserLink& link;
            ~Done()
            {
                const std::lock_guard lock(link.mutex);
                if (--link.running == 0)
                    link.idle.notify_all();
            }
        } done{*this};
        fn(*browser);
        return true;
    }

    bool refersTo(const QvWebBrowserComponent* candidate);

    // No new use starts; returns once every running use has finished. On the
    // message thread it keeps dispatching messages meanwhile, because a
    // running command may be waiting for the message thread.
    void detach();

private:
    std::mutex mutex;
    std::condition_variable idle;
    QvWebBrowserComponent* browser;
    int running = 0;
};

// The main browser component of each open editor, by browser id.
extern std::map<juce::Uuid, std::shared_ptr<BrowserLink>> openedQvBrowsers;
// The focus notifier of every browser component, by browser id; the map owns it.
extern std::map<juce::Uuid, std::unique_ptr<QvWindowFocusNotifier>> openedQvNotifiers;
// Guards both maps; held only while they are read or changed.
extern std::mutex browserMappingMutex;

// The user agent of every web view.
extern const juce::String qvUserAgent;
// What every page receives as window.hostType. The page picks its native
// bridge by this name, and ours is the one it names.
extern const juce::String QvHostType;

// The browser registered under id, if any (looked up under the mutex).
std::shared_ptr<BrowserLink> findBrowser(const juce::Uuid& id);

} // namespace qv

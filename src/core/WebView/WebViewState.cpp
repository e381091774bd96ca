/*
 * Keeps the browser and notifier maps with their mutex, and hands out shared links that stay
 * usable once that mutex is released, until detach cuts them off.
 */
#include "WebViewState.h"

#include "QvWindowFocusNotifier.h"

#include <juce_events/juce_events.h>

namespace qv {

std::map<juce::Uuid, std::shared_ptr<BrowserLink>> openedQvBrowsers;
std::map<juce::Uuid, std::unique_ptr<QvWindowFocusNotifier>> openedQvNotifiers;
std::mutex browserMappingMutex;

const juce::String qvUserAgent{"Quorvane (Desktop)"};
const juce::String QvHostType{"MacPlugin"};

bool BrowserLink::refersTo(const QvWebBrowserComponent* candidate)
{
    const std::lock_guard lock(mutex);
    // After detach a null candidate would equal browser, so null is ruled out first.
    return browser != nullptr && browser == candidate;
}

void BrowserLink::detach()
{
    std::unique_lock lock(mutex);
    browser = nullptr;
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messages != nullptr && messages->isThisTheMessageThread();
    while (running > 0)
    {
        if (! onMessageThread)
        {
            idle.wait(lock);
            continue;
        }
        // A finishing use needs this mutex to lower running, so holding it while dispatching would
        // keep the count above zero and the loop endless.
        lock.unlock();
        messages->runDispatchLoopUntil(2);
        lock.lock();
    }
}

std::shared_ptr<BrowserLink> findBrowser(const juce::Uuid& id)
{
    const std::lock_guard lock(browserMappingMutex);
    if (const auto it = openedQvBrowsers.find(id); it != openedQvBrowsers.end())
        return it->second;
    return nullptr;
}

} // namespace qv

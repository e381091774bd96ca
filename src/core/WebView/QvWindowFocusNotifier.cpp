/*
 * Two sources feed onNotified: JUCE's global focus changes, reduced to changes of window, and the
 * activation reports of the page's own window. Each source keeps its last state and passes on only
 * real changes, so a repeated report causes no second focus call.
 */
#include "QvWindowFocusNotifier.h"

namespace qv {

// Component::focusGained and focusLost are protected; the chain is walked the
// way JUCE itself would notify it.
struct FocusCaller : juce::Component
{
    static void call(juce::Component& c, bool gained)
    {
        auto& caller = static_cast<FocusCaller&>(c);
        if (gained)
            (caller.*(&FocusCaller::focusGained))(juce::Component::focusChangedDirectly);
        else
            (caller.*(&FocusCaller::focusLost))(juce::Component::focusChangedDirectly);
    }
};

QvWindowFocusNotifier::QvWindowFocusNotifier(juce::Component* component) : juceComponent(component)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

// Desktop keeps a plain pointer to the listener, so it must be taken back before this object goes.
QvWindowFocusNotifier::~QvWindowFocusNotifier() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

void QvWindowFocusNotifier::pageActivationChanged(bool nowActive)
{
    if (nowActive == pageActive)
        return;
    // Stored before the handlers run, so a nested call with the same state returns early.
    pageActive = nowActive;
    onNotified(nowActive);
}

void QvWindowFocusNotifier::globalFocusChanged(juce::Component* focusedComponent)
{
    // Focus moving between two components of one window gives the same peer and ends here.
    auto* window = focusedComponent != nullptr ? focusedComponent->getPeer() : nullptr;
    if (window == focusedWindow)
        return;
    const bool hadWindow = focusedWindow != nullptr;
    focusedWindow = window;
    // From no window to A only a gain is sent, from A to B a loss then a gain, from A to none only
    // a loss.
    if (hadWindow)
        onNotified(false);
    if (window != nullptr)
        onNotified(true);
}

void QvWindowFocusNotifier::onNotified(bool becameKey)
{
    if (juceComponent == nullptr)
        return;
    // Null when the component is hidden or too small to contain (1, 1); nobody is notified then.
    auto* target = juceComponent->getComponentAt(juce::Point<int>(1, 1));
    if (target == nullptr)
        return;
    juce::Array<juce::Component::SafePointer<juce::Component>> chain;
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        chain.add(c);
    // A handler may delete or move what comes after it.
    for (auto& c : chain)
        if (c != nullptr)
            FocusCaller::call(*c, becameKey);
}

} // namespace qv

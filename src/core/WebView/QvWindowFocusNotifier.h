#pragma once
// Turns window activation into focus calls on a component's chain: when a
// window becomes active, the component under (1, 1) of the web browser
// component and each of its parents get focusGained; when one resigns,
// focusLost. It watches every JUCE window of the process (a change from one
// to another is a resign and a gain) and the page's own window.
#include <juce_gui_basics/juce_gui_basics.h>

namespace qv {

class QvWindowFocusNotifier : private juce::FocusChangeListener
{
public:
    explicit QvWindowFocusNotifier(juce::Component* juceComponent);
    ~QvWindowFocusNotifier() override;

    // The page's window became active or inactive.
    void pageActivationChanged(bool active);

    // One notification: the chain from the component under (1, 1) upwards.
    void onNotified(bool becameKey);

private:
    void globalFocusChanged(juce::Component* focusedComponent) override;

    juce::Component::SafePointer<juce::Component> juceComponent;
    // The JUCE window that has the keyboard focus, null when none has.
    juce::ComponentPeer* focusedWindow = nullptr;
    bool pageActive = false;
};

} // namespace qv
